// The "Kelo Torvane" filter inside libobs, headless under Xvfb: pictures
// through the filter read back and compared byte for byte with the plugin
// driven on the host library with kelo_render's conversions (image_io) for the
// same pictures and host times; a setting changed between two frames; OBS's
// own crop filter after ours; the filter removed and added again; and, in
// processes of their own, the failures that leave the picture passing through.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "host/gl_census.h"
#include "host/host_gl_objects.h"
#include "host/host_session.h"
#include "host/param_words.h"
#include "host/plugin_library.h"
#include "tests/obs/obs_rig.h"
#include "tests/support/gl_test_env.h"
#include "tools/kelo_render/image_io.h"
#include "tools/kelo_render/params.h"

namespace {

constexpr uint32_t kWidth = 96, kHeight = 54;
constexpr uint32_t kFps = 25;

class ObsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string error;
    started_ = obsrig::start(kFps, error);
    ASSERT_TRUE(started_) << error;
    ASSERT_TRUE(obsrig::openModule(KELO_OBS_MODULE, KELO_OBS_MODULE_DIR, error)) << error;
    ASSERT_TRUE(obsrig::openModule(OBS_FILTERS_MODULE, OBS_FILTERS_DATA, error)) << error;
    obsrig::registerPictureSource();
  }
  void TearDown() override {
    if (started_) obsrig::stop();
  }

 private:
  bool started_ = false;
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new ObsEnvironment);

// Straight-alpha pictures, top row first: every alpha from 0 to 255 over the
// frame (so both conversions meet every case), a disc that moves from frame to
// frame (so the effect's motion and history have something to follow).
std::vector<uint8_t> picture(uint32_t w, uint32_t h, int k) {
  std::vector<uint8_t> p(size_t(w) * h * 4);
  const float cx = float(w) * (0.2f + 0.08f * float(k)), cy = float(h) * 0.5f, r = float(h) / 3.0f;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* px = &p[(size_t(y) * w + x) * 4];
      const float dx = float(x) - cx, dy = float(y) - cy;
      if (dx * dx + dy * dy < r * r) {
        px[0] = 250, px[1] = uint8_t(200 - 10 * k), px[2] = 80, px[3] = 255;
      } else {
        px[0] = uint8_t(x * 255 / (w - 1));
        px[1] = uint8_t(y * 255 / (h - 1));
        px[2] = uint8_t((x * 3 + y * 5 + uint32_t(k) * 17) & 255);
        px[3] = uint8_t(((x + 2 * y + uint32_t(k) * 9) * 7) & 255);
      }
    }
  return p;
}

// The plugin on the host library, as kelo_render drives it.
class Reference {
 public:
  Reference(uint32_t w, uint32_t h) : w_(w), h_(h) {
    testenv::context().makeCurrent();
    EXPECT_TRUE(lib_.load(testenv::pluginPath())) << lib_.error();
    session_ = std::make_unique<host::HostSession>(lib_);
    EXPECT_TRUE(session_->open(w, h));
  }
  ~Reference() {
    testenv::context().makeCurrent();
    session_.reset();
    input_.release();
  }
  void resize(uint32_t w, uint32_t h) {
    testenv::context().makeCurrent();
    w_ = w;
    h_ = h;
    EXPECT_EQ(session_->resize(w, h), FF_SUCCESS);
  }
  void set(const std::string& name, float value) {
    testenv::context().makeCurrent();
    const int index = lib_.findParameter(name);
    ASSERT_GE(index, 0) << name;
    EXPECT_EQ(lib_.setParameter(session_->instance(), uint32_t(index), value), FF_SUCCESS);
  }
  std::vector<uint8_t> frame(const std::vector<uint8_t>& straight, double seconds) {
    testenv::context().makeCurrent();
    render::Image in(w_, h_);
    in.rgba = straight;
    render::premultiply(in);
    render::flipRows(in);
    input_.upload(w_, h_, in.rgba);
    EXPECT_EQ(session_->process(&input_, seconds), FF_SUCCESS);
    EXPECT_TRUE(session_->violations().empty()) << session_->violationText();
    render::Image out(w_, h_);
    out.rgba = session_->output().read();
    render::unpremultiply(out);
    render::flipRows(out);
    return out.rgba;
  }

 private:
  uint32_t w_, h_;
  host::PluginLibrary lib_;
  std::unique_ptr<host::HostSession> session_;
  host::InputTexture input_;
};

// Where two pictures first differ, for a message; empty when equal.
std::string firstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, uint32_t w) {
  if (got.size() != want.size())
    return std::to_string(got.size()) + " bytes, expected " + std::to_string(want.size());
  size_t count = 0, first = 0;
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i] && count++ == 0) first = i;
  if (count == 0) return {};
  const size_t px = first / 4;
  return std::to_string(count) + " bytes differ; first at (" + std::to_string(px % w) + ", " + std::to_string(px / w) +
         ") channel " + std::to_string(first % 4) + ": " + std::to_string(got[first]) + ", expected " +
         std::to_string(want[first]);
}

obs_source_t* makeFilter(const char* id, const char* name, obs_data_t* settings = nullptr) {
  return obs_source_create_private(id, name, settings);
}

std::vector<std::string> glErrorLines() {
  std::vector<std::string> out;
  for (const std::string& l : obsrig::logLines())
    if (l.find("glGetError") != std::string::npos || l.find("(GL) failed") != std::string::npos) out.push_back(l);
  return out;
}

struct Shown {
  std::vector<uint8_t> input;
  obsrig::Frame output;
};

Shown show(obs_source_t* source, int k, uint32_t w = kWidth, uint32_t h = kHeight) {
  Shown s;
  s.input = picture(w, h, k);
  obsrig::showPicture(source, s.input, w, h);
  s.output = obsrig::render(source, w, h);
  return s;
}

TEST(ObsFilter, FramesAreThePluginsOnTheHostLibraryAndASettingShowsOnTheNextFrame) {
  obs_source_t* source = obsrig::makePictureSource("pictures", kWidth, kHeight);
  obs_source_t* filter = makeFilter("kelo_torvane_filter", "fire");
  ASSERT_NE(filter, nullptr) << "the module registered no \"kelo_torvane_filter\"";
  obs_source_filter_add(source, filter);

  constexpr int kFrames = 6, kChangeAt = 3;
  std::vector<Shown> shown;
  for (int k = 0; k < kFrames; ++k) {
    if (k == kChangeAt) {
      obs_data_t* settings = obs_data_create();
      obs_data_set_int(settings, "Palette", 2);  // "Toxic"
      obs_source_update(filter, settings);
      obs_data_release(settings);
    }
    shown.push_back(show(source, k));
    EXPECT_EQ(shown.back().output.stateFault, "") << "frame " << k << ": the GL state OBS had is not back";
  }
  obs_source_filter_remove(source, filter);
  obs_source_release(filter);
  obs_source_release(source);

  // The filter's host time starts at its first frame.
  Reference ref(kWidth, kHeight), unchanged(kWidth, kHeight);
  for (int k = 0; k < kFrames; ++k) {
    const double seconds = double(shown[size_t(k)].output.time - shown[0].output.time) / 1e9;
    if (k == kChangeAt) ref.set("Palette", 2.0f);
    const std::vector<uint8_t> want = ref.frame(shown[size_t(k)].input, seconds);
    const std::vector<uint8_t> before = unchanged.frame(shown[size_t(k)].input, seconds);
    EXPECT_EQ(firstDifference(shown[size_t(k)].output.rgba, want, kWidth), "") << "frame " << k << " at " << seconds << " s";
    if (k >= kChangeAt) {
      EXPECT_NE(firstDifference(shown[size_t(k)].output.rgba, before, kWidth), "")
          << "frame " << k << " still shows the palette before the change";
    }
  }
  EXPECT_GT(shown.back().output.time, shown.front().output.time) << "OBS's frame time did not move";
  EXPECT_EQ(glErrorLines(), std::vector<std::string>{});
}

// The source changes size between frames: the instance is resized (FF_RESIZE,
// as the host library resizes its reference), its history kept.
TEST(ObsFilter, ASizeChangeResizesTheInstance) {
  obs_source_t* source = obsrig::makePictureSource("resized", kWidth, kHeight);
  obs_source_t* filter = makeFilter("kelo_torvane_filter", "fire");
  obs_source_filter_add(source, filter);
  const struct {
    uint32_t w, h;
  } sizes[] = {{kWidth, kHeight}, {kWidth, kHeight}, {64, 48}, {64, 48}};
  std::vector<Shown> shown;
  for (size_t k = 0; k < std::size(sizes); ++k) shown.push_back(show(source, int(k), sizes[k].w, sizes[k].h));
  obs_source_filter_remove(source, filter);
  obs_source_release(filter);
  obs_source_release(source);

  Reference ref(kWidth, kHeight);
  for (size_t k = 0; k < shown.size(); ++k) {
    if (k > 0 && sizes[k].w != sizes[k - 1].w) ref.resize(sizes[k].w, sizes[k].h);
    const std::vector<uint8_t> want = ref.frame(shown[k].input, double(shown[k].output.time - shown[0].output.time) / 1e9);
    EXPECT_EQ(firstDifference(shown[k].output.rgba, want, sizes[k].w), "") << "frame " << k << " at " << sizes[k].w << "x" << sizes[k].h;
  }
}

// OBS's crop filter after ours: its picture is ours cropped (premultiplied, as
// OBS keeps a filter's picture), and libobs-opengl
// logs no failed GL call (a binding it believes in that the plugin changed
// shows there as GL_INVALID_OPERATION or a failed texture load).
TEST(ObsFilter, ChainedWithObsCropFilterNoGLErrors) {
  obs_source_t* source = obsrig::makePictureSource("chained", kWidth, kHeight);
  obs_source_t* fire = makeFilter("kelo_torvane_filter", "fire");
  obs_data_t* crop = obs_data_create();
  obs_data_set_bool(crop, "relative", true);
  obs_data_set_int(crop, "left", 10);
  obs_data_set_int(crop, "top", 6);
  obs_source_t* cropper = makeFilter("crop_filter", "crop", crop);
  obs_data_release(crop);
  ASSERT_NE(cropper, nullptr) << "obs-filters registered no crop_filter";
  obs_source_filter_add(source, fire);
  obs_source_filter_add(source, cropper);
  std::vector<Shown> shown;
  constexpr uint32_t w = kWidth - 10, h = kHeight - 6;
  // The crop filter takes its size on a video tick.
  for (int wait = 0; wait < 500 && obs_source_get_width(source) != w; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (int k = 0; k < 3; ++k) {
    shown.push_back(Shown{picture(kWidth, kHeight, k), {}});
    obsrig::showPicture(source, shown.back().input);
    ASSERT_EQ(obs_source_get_width(source), w);
    shown.back().output = obsrig::render(source, w, h);
    EXPECT_EQ(shown.back().output.stateFault, "") << "frame " << k;
  }
  obs_source_filter_remove(source, cropper);
  obs_source_filter_remove(source, fire);
  obs_source_release(cropper);
  obs_source_release(fire);
  obs_source_release(source);

  Reference ref(kWidth, kHeight);
  for (size_t k = 0; k < shown.size(); ++k) {
    const std::vector<uint8_t> full = ref.frame(shown[k].input, double(shown[k].output.time - shown[0].output.time) / 1e9);
    render::Image cropped(w, h);
    cropped.rgba.clear();
    for (uint32_t y = 6; y < kHeight; ++y)
      cropped.rgba.insert(cropped.rgba.end(), full.begin() + (size_t(y) * kWidth + 10) * 4,
                          full.begin() + (size_t(y) * kWidth + kWidth) * 4);
    // OBS keeps a filter's picture premultiplied: it draws ours into the
    // crop's texture with (source alpha, one minus source alpha) for colour
    // and (one, one minus source alpha) for alpha, and the rig reads the crop's
    // drawing with blending off. The blend unit rounds c * a / 255 to nearest,
    // which is kelo_render's premultiplication.
    render::premultiply(cropped);
    EXPECT_EQ(firstDifference(shown[k].output.rgba, cropped.rgba, w), "") << "frame " << k;
  }
  EXPECT_EQ(glErrorLines(), std::vector<std::string>{});
}

// Removed and added twenty times, a frame each time, while another source
// keeps its own filter (so the plugin's shared programs stay): after each
// removal the GL objects in OBS's context come back to what they were before
// the first. libobs destroys a source on a task thread of its own, a moment
// after its last release, so the count is taken until it is back, for at most
// five seconds: a leak never comes back.
TEST(ObsFilter, RemovedAndAddedTwentyTimesLeavesNoGLObjects) {
  obs_source_t* keeperSource = obsrig::makePictureSource("keeper", kWidth, kHeight);
  obs_source_t* keeper = makeFilter("kelo_torvane_filter", "keeper fire");
  obs_source_filter_add(keeperSource, keeper);
  show(keeperSource, 0);
  obs_source_t* source = obsrig::makePictureSource("cycled", kWidth, kHeight);
  show(source, 0);  // the source's own texture made before the count
  auto count = [&] {
    census::Counts counts;
    obsrig::render(source, kWidth, kHeight, [&] { counts = census::take(); });
    return counts;
  };
  const census::Counts before = count();
  census::Counts after = before;
  for (int cycle = 1; cycle <= 20 && after == before; ++cycle) {
    obs_source_t* filter = makeFilter("kelo_torvane_filter", "cycled fire");
    obs_source_filter_add(source, filter);
    EXPECT_EQ(show(source, cycle % 4).output.stateFault, "");
    obs_source_filter_remove(source, filter);
    obs_source_release(filter);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do after = count();
    while (!(after == before) && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(after.text(), before.text()) << "GL objects left after removal " << cycle;
  }
  obs_source_filter_remove(keeperSource, keeper);
  obs_source_release(keeper);
  obs_source_release(keeperSource);
  obs_source_release(source);
  EXPECT_EQ(glErrorLines(), std::vector<std::string>{});
}

// The filter's properties in OBS say what `kelo_render --list-params` says:
// the same names, the same option labels in the same order, the same ranges
// and defaults, every settable parameter once.
TEST(ObsFilter, PropertiesUseTheWordsOfListParams) {
  host::PluginLibrary lib;
  ASSERT_TRUE(lib.load(testenv::pluginPath())) << lib.error();
  const render::ParamTable table = render::ParamTable::fromPlugin(lib);
  obs_properties_t* props = obs_get_source_properties("kelo_torvane_filter");
  obs_data_t* defaults = obs_get_source_defaults("kelo_torvane_filter");
  ASSERT_NE(props, nullptr);
  // In order: each parameter's property, and after each slider the line that
  // shows its words (OBS 29's properties view shows a long description with
  // a help mark by the label of a list or a check box only; a number's goes
  // on its number box, unmarked).
  std::vector<obs_property_t*> shown;
  for (obs_property_t* p = obs_properties_first(props); p; obs_property_next(&p)) shown.push_back(p);
  size_t sliders = 0;
  for (const render::ParamInfo& info : table.params()) sliders += info.isOption() ? 0 : 1;
  EXPECT_EQ(shown.size(), table.params().size() + sliders) << "one property per parameter, one line per slider";
  for (const render::ParamInfo& info : table.params()) {
    obs_property_t* p = obs_properties_get(props, info.name.c_str());
    ASSERT_NE(p, nullptr) << "no property for " << info.name;
    EXPECT_EQ(std::string(obs_property_description(p)), info.shownName());
    const std::string words = host::parameterWords("Kelo Torvane", info.name);
    EXPECT_FALSE(words.empty()) << info.name << " has no words to show";
    EXPECT_EQ(std::string(obs_property_long_description(p)).rfind(words + ".\n", 0), 0u)
        << info.name << "'s tooltip does not begin with what --list-params says it does: " << words;
    const obs_property_type type = obs_property_get_type(p);
    const bool markedByOBS = type == OBS_PROPERTY_LIST || type == OBS_PROPERTY_BOOL;
    const auto at = std::find(shown.begin(), shown.end(), p);
    obs_property_t* next = at + 1 < shown.end() ? at[1] : nullptr;
    const bool lineAfter = next && obs_property_get_type(next) == OBS_PROPERTY_TEXT &&
                           obs_property_text_type(next) == OBS_TEXT_INFO;
    if (markedByOBS) {
      EXPECT_FALSE(lineAfter) << info.name << ": OBS shows its description already, no line is needed";
    } else {
      ASSERT_TRUE(lineAfter) << info.name << ": a slider's description is not shown (no line after it)";
      EXPECT_EQ(std::string(obs_property_description(next)), "") << info.name;
      EXPECT_EQ(std::string(obs_property_long_description(next)), words + ".")
          << info.name << "'s line does not say what --list-params says it does";
      EXPECT_TRUE(obs_property_visible(next)) << info.name;
    }
    if (info.isOption()) {
      ASSERT_EQ(obs_property_get_type(p), OBS_PROPERTY_LIST) << info.name;
      ASSERT_EQ(obs_property_list_item_count(p), info.options.size()) << info.name;
      for (size_t e = 0; e < info.options.size(); ++e)
        EXPECT_EQ(std::string(obs_property_list_item_name(p, e)), info.options[e]) << info.name;
      const long long def = obs_data_get_int(defaults, info.name.c_str());
      EXPECT_EQ(info.optionValues[size_t(def)], info.defaultValue) << info.name << "'s default";
    } else {
      ASSERT_EQ(obs_property_get_type(p), OBS_PROPERTY_FLOAT) << info.name;
      EXPECT_EQ(obs_property_float_min(p), double(info.min)) << info.name;
      EXPECT_EQ(obs_property_float_max(p), double(info.max)) << info.name;
      EXPECT_EQ(obs_data_get_double(defaults, info.name.c_str()), double(info.defaultValue)) << info.name << "'s default";
    }
  }
  obs_data_release(defaults);
  obs_properties_destroy(props);
}

// Run by ctest in processes of their own, with KELO_OBS_EXPECT naming the one
// line the filter must log (a missing or unusable plugin file, a context below
// 4.1 core, a refused instance): the source's own picture comes through.
TEST(ObsFilterFailure, LogsOneLineAndPassesThePictureThrough) {
  const char* expected = std::getenv("KELO_OBS_EXPECT");
  if (!expected) GTEST_SKIP() << "KELO_OBS_EXPECT not set: run by its ctest entries";
  obs_source_t* source = obsrig::makePictureSource("failing", kWidth, kHeight);
  obs_source_t* a = makeFilter("kelo_torvane_filter", "fire");
  obs_source_filter_add(source, a);
  for (int k = 0; k < 3; ++k) {
    const Shown s = show(source, k);
    EXPECT_EQ(firstDifference(s.output.rgba, s.input, kWidth), "") << "frame " << k << " is not the source's picture";
  }
  obs_source_filter_remove(source, a);
  obs_source_release(a);
  obs_source_release(source);
  const std::vector<std::string> lines = obsrig::linesWith("[Kelo Torvane]");
  std::vector<std::string> warnings;
  for (const std::string& l : lines)
    if (l.find("passes the picture through") != std::string::npos) warnings.push_back(l);
  ASSERT_EQ(warnings.size(), 1u) << "lines: " << ::testing::PrintToString(lines);
  EXPECT_NE(warnings[0].find(expected), std::string::npos) << warnings[0];
  EXPECT_EQ(glErrorLines(), std::vector<std::string>{});
}

}  // namespace
