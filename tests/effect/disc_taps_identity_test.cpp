// The inertia disc read from the displacement's two-channel copy gives the
// very bytes of the disc read from the physics field. The built plugin, driven
// through plugMain by the headless host, renders the demo scene's walking
// figure twice: once as loaded and once with FX_NO_DISC_COPY set at
// instantiation. Every frame must be byte-identical: at 1280x720 and on
// outputs of other shapes, through the variants and the general program (which
// reads both inertia paths), without the cell pre-pass, and when "Inertia"
// comes on after frames without the copy. The fixture must reach what it
// compares: the disc moves the picture on these frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/gl.h"
#include "host/host_session.h"
#include "host/plugin_library.h"
#include "tests/support/demo_figure.h"
#include "tests/support/gl_test_env.h"

namespace {

constexpr double kFirstFrameTime = 2.3, kFrameStep = 1.0 / 30.0;

// Stripes of two pitches and a bright square over the whole picture, sliding
// right and up by `frame`: under a "Full Frame" scope the whole field moves,
// so the displacement reaches the picture's edges, where the disc's taps are
// clamped.
std::vector<uint8_t> slidingStripes(int w, int h, int frame) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  const int sx = 3 * frame * w / 160, sy = frame * h / 90;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int u = x - sx, v = y - sy;
      const bool square = ((u + 4 * w) % w) < w / 4 && ((v + 4 * h) % h) < h / 3;
      const int g = square ? 250 : 40 + 60 * (((u + 4 * w) / 7) % 2) + 90 * (((v + 4 * h) / 19) % 2);
      uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      p[0] = uint8_t(g);
      p[1] = uint8_t(g * 3 / 4);
      p[2] = uint8_t(g / 2);
      p[3] = 255;
    }
  return px;
}

// A parameter set before frame `frame` (0: before the first), by its name; an
// option by its label's index.
struct Change {
  int frame;
  const char* param;
  float value;
};

struct Case {
  const char* name;
  int w, h, frames;
  std::vector<Change> changes;
  bool generalProgram = false;  // FX_MAIN_VARIANTS=0 in both runs
  bool stripes = false;         // the sliding stripes instead of the figure
};

// "Scope" "Person", "Motion_Mode" "Motion", "Inertia" 2.
std::vector<Change> demoSettings() { return {{0, "Scope", 1.0f}, {0, "Motion_Mode", 1.0f}, {0, "Inertia", 2.0f}}; }

// Two-channel half-float textures alive in the context: the copy, where the
// instance keeps one.
int twoChannelTextures() {
  int n = 0;
  for (const testenv::LiveTexture& t : testenv::liveTextures()) n += t.format == GL_RG16F ? 1 : 0;
  return n;
}

class DiscTaps : public testenv::PluginFixture {
 protected:
  // Every frame of a fresh instance, read back; `fromPhysics` instantiates
  // with FX_NO_DISC_COPY set. `copies`: the two-channel textures the
  // instance held after its last frame.
  std::vector<std::vector<uint8_t>> render(const Case& c, bool fromPhysics, int* copies = nullptr) {
    testenv::setEnv("FX_NO_DISC_COPY", fromPhysics ? "1" : nullptr);
    testenv::setEnv("FX_MAIN_VARIANTS", c.generalProgram ? "0" : nullptr);
    host::HostSession s(lib_);
    const bool opened = s.open(uint32_t(c.w), uint32_t(c.h));
    testenv::setEnv("FX_NO_DISC_COPY", nullptr);
    testenv::setEnv("FX_MAIN_VARIANTS", nullptr);
    EXPECT_TRUE(opened) << "instantiation failed";
    if (!opened) return {};
    std::vector<std::vector<uint8_t>> frames;
    host::InputTexture input;
    for (int f = 0; f < c.frames; ++f) {
      for (const Change& ch : c.changes) {
        if (ch.frame != f) continue;
        const int index = lib_.findParameter(ch.param);
        EXPECT_GE(index, 0) << ch.param;
        if (index >= 0) {
          EXPECT_EQ(lib_.setParameter(s.instance(), uint32_t(index), ch.value), FF_SUCCESS);
        }
      }
      const double t = kFirstFrameTime + kFrameStep * f;
      input.upload(uint32_t(c.w), uint32_t(c.h), c.stripes ? slidingStripes(c.w, c.h, f) : testenv::demoFigure(c.w, c.h, t));
      EXPECT_EQ(s.process(&input, t), FF_SUCCESS);
      frames.push_back(s.output().read());
    }
    if (copies) *copies = twoChannelTextures();
    EXPECT_TRUE(s.violations().empty()) << s.violationText();
    return frames;
  }
};

// Pixels whose four bytes differ (-1: sizes differ).
int differingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < a.size(); i += 4) n += std::memcmp(&a[i], &b[i], 4) == 0 ? 0 : 1;
  return n;
}

TEST_F(DiscTaps, FramesAreByteIdenticalToTheDiscReadFromThePhysicsField) {
  // "Inertia" comes on at 0.5, below one; "Block" below its range leaves the
  // cells to the main program proper.
  const std::vector<Change> late = {{0, "Scope", 1.0f}, {0, "Inertia", 0.0f}, {4, "Inertia", 0.5f}};
  std::vector<Change> perPixel = demoSettings();
  perPixel.push_back({0, "Block", 2.0f});
  const Case cases[] = {
      {"demo settings, 1280x720", 1280, 720, 10, demoSettings()},
      {"demo settings, 960x720", 960, 720, 10, demoSettings()},
      {"defaults, odd size", 157, 119, 8, {}},
      {"demo settings, the general program", 320, 180, 8, demoSettings(), true},
      {"Inertia on after four frames without it", 320, 180, 9, late},
      {"demo settings, the per-pixel program", 320, 180, 8, perPixel},
      {"the whole picture sliding, Inertia 2", 320, 180, 10, {{0, "Inertia", 2.0f}}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int withoutCopy = -1, withCopy = -1;
    const auto fromPhysics = render(c, true, &withoutCopy), fromCopy = render(c, false, &withCopy);
    // The two runs read the disc from different textures.
    EXPECT_EQ(withoutCopy, 0) << "FX_NO_DISC_COPY still made the copy";
    EXPECT_EQ(withCopy, 1) << "the instance as loaded holds no copy of the displacement";
    ASSERT_EQ(fromPhysics.size(), size_t(c.frames));
    ASSERT_EQ(fromCopy.size(), size_t(c.frames));
    for (int f = 0; f < c.frames; ++f)
      EXPECT_EQ(differingPixels(fromCopy[size_t(f)], fromPhysics[size_t(f)]), 0)
          << "frame " << f << ": pixels differ from the disc read from the physics field";
  }
}

// The disc moves these pictures: "Inertia" 2 against 0 on the same frames,
// so a disc that read nothing, or the wrong channels, would show above.
TEST_F(DiscTaps, TheDiscMovesThePicturesCompared) {
  std::vector<Change> still = demoSettings();
  still.back().value = 0.0f;
  const Case moved{"moved", 320, 180, 8, demoSettings()}, stillCase{"still", 320, 180, 8, still};
  const auto a = render(moved, false), b = render(stillCase, false);
  ASSERT_EQ(a.size(), size_t(8));
  ASSERT_EQ(b.size(), size_t(8));
  const int moving = differingPixels(a.back(), b.back());
  EXPECT_GT(moving, 320 * 180 / 100) << "inertia moved " << moving << " pixels only";
}

}  // namespace
