// Option parameters sent a value between two indices, as MIDI mappings and
// interpolating automation do: get-parameter answers the value as it came, the
// host displays the element its whole part names, and that element is what
// renders. Driven through plugMain by the headless host (the Linux library,
// and the DLL under Wine).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/host_session.h"
#include "host/plugin_library.h"
#include "tests/support/gl_test_env.h"

namespace {

constexpr uint32_t kWidth = 96, kHeight = 80;

struct Case {
  const char* option;
  float fractional;  // what the host sends
  float shown;       // the element the host displays for it
  float other;       // the next element, which must look different
  std::vector<std::pair<const char*, float>> setting;  // other parameters of the case
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.option << " " << c.fractional; }

// Every case's picture depends on the option: a picture of smooth colours,
// transparent on its left third so that masking by alpha shows, moving (a
// different picture on the second frame) so that the motion reveal shows.
std::vector<uint8_t> picture(int frame) {
  std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint8_t* p = &px[(size_t(y) * kWidth + x) * 4];
      const bool clear = x < kWidth / 3;
      const uint32_t shift = uint32_t(frame) * 17;
      p[0] = clear ? 0 : uint8_t((x * 255 / kWidth + shift) & 255);
      p[1] = clear ? 0 : uint8_t(y * 255 / kHeight);
      p[2] = clear ? 0 : uint8_t(((x + y) * 2 + shift) & 255);
      p[3] = clear ? 0 : 255;
    }
  return px;
}

class FractionalOptions : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    // The effect's time is the host time sent with each frame, so two
    // instances given the same frames draw the same picture. The plugin looks
    // this up once, at its first frame in the process.
    testenv::setEnv("FX_DEMO_CLOCK", "1");
    lib_ = new host::PluginLibrary;
    if (!testenv::context().handle() || !lib_->load(testenv::pluginPath())) return;
    // An instance open for the whole suite keeps the compiled programs in the
    // plugin's cache, so each case's instances link nothing.
    keeper_ = new host::HostSession(*lib_);
    keeper_->open(kWidth, kHeight);
  }
  static void TearDownTestSuite() {
    delete keeper_;
    delete lib_;
    keeper_ = nullptr;
    lib_ = nullptr;
  }
  void SetUp() override {
    REQUIRE_GL();
    ASSERT_TRUE(lib_->loaded()) << lib_->error();
    ASSERT_TRUE(keeper_->isOpen());
  }

  int index(const char* name) {
    const int i = lib_->findParameter(name);
    EXPECT_GE(i, 0) << name;
    return i;
  }

  // Two frames of an instance with the case's settings and `value` on the
  // option; the second frame read back. `answer` receives what get-parameter
  // answers for the option.
  std::vector<uint8_t> render(host::HostSession& s, const Case& c, float value, float* answer = nullptr) {
    EXPECT_TRUE(s.open(kWidth, kHeight));
    if (!s.isOpen()) return {};
    for (const auto& [name, v] : c.setting)
      EXPECT_EQ(lib_->setParameter(s.instance(), uint32_t(index(name)), v), FF_SUCCESS);
    const uint32_t option = uint32_t(index(c.option));
    EXPECT_EQ(lib_->setParameter(s.instance(), option, value), FF_SUCCESS);
    if (answer) *answer = lib_->getParameter(s.instance(), option);
    host::InputTexture input;
    for (int frame = 0; frame < 2; ++frame) {
      input.upload(kWidth, kHeight, picture(frame));
      EXPECT_EQ(s.process(&input, 3.0 + frame / 60.0), FF_SUCCESS);
    }
    EXPECT_TRUE(s.violations().empty()) << s.violationText();
    return s.output().read();
  }

  static host::PluginLibrary* lib_;
  static host::HostSession* keeper_;
};

host::PluginLibrary* FractionalOptions::lib_ = nullptr;
host::HostSession* FractionalOptions::keeper_ = nullptr;

TEST_P(FractionalOptions, RenderTheElementTheHostDisplays) {
  const Case& c = GetParam();
  host::HostSession a(*lib_), b(*lib_), d(*lib_);
  float answer = 0;
  const std::vector<uint8_t> fractional = render(a, c, c.fractional, &answer);
  EXPECT_EQ(answer, c.fractional) << "get-parameter answers the value as the host sent it";
  const std::vector<uint8_t> shown = render(b, c, c.shown);
  const std::vector<uint8_t> other = render(d, c, c.other);
  ASSERT_EQ(fractional.size(), size_t(kWidth) * kHeight * 4);
  // The same element drawn from the same input in the same program: the
  // pictures are the same bytes.
  EXPECT_TRUE(fractional == shown) << c.option << " " << c.fractional << " does not render like " << c.shown;
  EXPECT_FALSE(shown == other) << "the fixture does not tell " << c.shown << " from " << c.other;
}

const Case kCases[] = {
    // "Blue" shown, Toxic drawn before; "Fire" shown, "Blue" drawn before.
    {"Palette", 1.7f, 1.0f, 2.0f, {{"Block", 8.0f}}},
    {"Palette", 0.5f, 0.0f, 1.0f, {{"Block", 8.0f}}},
    // "Full" shown, 75 % drawn before; "75%" shown, 50 % drawn before.
    {"Render_Scale", 1.6f, 1.0f, 2.0f, {}},
    {"Render_Scale", 2.5f, 2.0f, 3.0f, {}},
    // The framework's own reads of an option; the relief and volume shading
    // show the mask.
    {"Scope", 0.6f, 0.0f, 1.0f, {{"Studio_3D", 1.0f}, {"Volume_3D", 1.0f}}},
    {"Mask_Source", 0.7f, 0.0f, 1.0f, {{"Scope", 1.0f}, {"Studio_3D", 1.0f}, {"Volume_3D", 1.0f}}},
    {"Motion_Mode", 0.8f, 0.0f, 1.0f, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, FractionalOptions, ::testing::ValuesIn(kCases));

}  // namespace
