// The cell pre-pass gives the very bytes of the per-pixel program. The built
// plugin, driven through plugMain by the headless host, renders the same
// frames twice: once as loaded (each cell's colour and alpha computed once per
// frame, then fetched by every pixel of the cell) and once with
// FX_NO_CELL_PASS set at instantiation (every pixel computes its cell). Every
// frame must be byte-identical, across the states that change what a cell
// reads or which cells the pixels reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/gl.h"
#include "host/host_session.h"
#include "host/plugin_library.h"
#include "tests/support/gl_test_env.h"

namespace {

// Parameter indices: the effect's seven, then the framework's in SetupFX order.
enum Param : uint32_t {
  kPalette = 0, kBlock, kIntensity, kSparks, kSpeed, kVolume3D, kMix,
  kMotionMode, kMotion, kMotionSens, kMotionDecay, kStudio3D,
  kDebris, kCollide, kGround, kMaterial, kEdgeSmooth, kInertia, kScope, kMaskSource, kLumaKey, kRenderScale,
};

using Params = std::vector<std::pair<Param, float>>;

// A colour gradient, faintly covered (alpha 0.3), with an opaque disc that
// moves a sixteenth of the width each frame: the mask moves, so the body's
// inertia displaces the coordinate, and motion reveal has motion to show.
std::vector<uint8_t> movingScene(int w, int h, int frame) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  const float cx = 0.2f + 0.0625f * float(frame), cy = 0.45f, r = 0.28f;
  const float aspect = float(w) / float(h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
      const float du = (u - cx) * aspect, dv = v - cy;
      const float alpha = du * du + dv * dv < r * r ? 1.0f : 0.3f;
      const float k = std::clamp(0.1f + 0.85f * u + 0.1f * std::sin(9.0f * v), 0.0f, 1.0f);
      const float straight[3] = {std::min(1.0f, 1.1f * k), 0.9f * k, 0.2f + 0.5f * (1.0f - v)};
      uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::lround(straight[c] * alpha * 255.0f));
      p[3] = uint8_t(std::lround(alpha * 255.0f));
    }
  return px;
}

struct Case {
  const char* name;
  int width, height;
  Params params;  // the rest keep their defaults
  int frames = 3;
  int hardwareWidth = 0, hardwareHeight = 0;  // the input texture's allocated size; 0: the picture's
  double startTime = 7.3;                      // host seconds at the first frame (the demo clock)
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

constexpr double kFirstFrameTime = 7.3;  // host seconds (the demo clock), as Case's default
constexpr double kFrameStep = 1.0 / 60.0;

class CellPrePass : public testenv::PluginFixture {
 protected:
  // Every frame of a fresh instance, read back. `perPixel` instantiates with
  // FX_NO_CELL_PASS set.
  std::vector<std::vector<uint8_t>> render(const Case& c, bool perPixel) {
    testenv::setEnv("FX_NO_CELL_PASS", perPixel ? "1" : nullptr);
    host::HostSession s(lib_);
    const bool opened = s.open(uint32_t(c.width), uint32_t(c.height));
    testenv::setEnv("FX_NO_CELL_PASS", nullptr);
    EXPECT_TRUE(opened) << "instantiation failed";
    if (!opened) return {};
    for (const auto& [index, value] : c.params) EXPECT_EQ(lib_.setParameter(s.instance(), index, value), FF_SUCCESS);
    std::vector<std::vector<uint8_t>> frames;
    host::InputTexture input;
    for (int f = 0; f < c.frames; ++f) {
      input.upload(uint32_t(c.width), uint32_t(c.height), movingScene(c.width, c.height, f),
                   uint32_t(c.hardwareWidth), uint32_t(c.hardwareHeight));
      EXPECT_EQ(s.process(&input, c.startTime + kFrameStep * f), FF_SUCCESS);
      frames.push_back(s.output().read());
    }
    EXPECT_TRUE(s.violations().empty()) << s.violationText();
    return frames;
  }

};

// Pixels whose four bytes differ.
int differingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < a.size(); i += 4) n += std::equal(&a[i], &a[i] + 4, &b[i]) ? 0 : 1;
  return n;
}

class CellPrePassIdentity : public CellPrePass, public ::testing::WithParamInterface<Case> {};

TEST_P(CellPrePassIdentity, FramesAreByteIdenticalToThePerPixelProgram) {
  const Case& c = GetParam();
  const auto perPixel = render(c, true);
  const auto cells = render(c, false);
  ASSERT_EQ(perPixel.size(), size_t(c.frames));
  ASSERT_EQ(cells.size(), size_t(c.frames));
  for (int f = 0; f < c.frames; ++f) {
    ASSERT_EQ(cells[size_t(f)].size(), size_t(c.width) * size_t(c.height) * 4);
    EXPECT_EQ(differingPixels(cells[size_t(f)], perPixel[size_t(f)]), 0) << c.name << ", frame " << f;
  }
}

// Most cases at 320 x 180: "Block" b is b / 6 pixels there.
const Case kCases[] = {
    {"Defaults", 320, 180, {}},
    {"FirePalette", 320, 180, {{kBlock, 24}, {kPalette, 0}}},
    {"BluePalette", 320, 180, {{kBlock, 24}, {kPalette, 1}}},
    {"ToxicPalette", 320, 180, {{kBlock, 24}, {kPalette, 2}}},
    {"PurplePalette", 320, 180, {{kBlock, 24}, {kPalette, 3}}},
    {"Volume3D", 320, 180, {{kBlock, 24}, {kVolume3D, 1}}},
    {"Studio3D", 320, 180, {{kBlock, 24}, {kStudio3D, 1}}},
    {"MotionReveal", 320, 180, {{kBlock, 24}, {kMotionMode, 1}}, 5},
    {"PersonScope", 320, 180, {{kBlock, 24}, {kScope, 1}}},
    {"SmallestBlock", 320, 180, {{kBlock, 3}}},
    {"LargestBlock", 320, 180, {{kBlock, 40}}},
    // The body's inertia with the disc moving: none, and the largest shift.
    {"InertiaOff", 320, 180, {{kBlock, 12}, {kScope, 1}, {kInertia, 0}}, 6},
    {"InertiaLargest", 320, 180, {{kBlock, 12}, {kScope, 1}, {kInertia, 2}}, 6},
    {"InertiaLargestFullFrame", 320, 180, {{kBlock, 3}, {kInertia, 2}}, 6},
    // Values a host may send beyond the ranges: no grid covers them, the
    // main program proper draws.
    {"BlockBelowRange", 320, 180, {{kBlock, 2}}},
    {"InertiaBeyondRange", 320, 180, {{kBlock, 12}, {kScope, 1}, {kInertia, 5}}, 6},
    {"PaddedInput", 320, 180, {{kBlock, 24}}, 3, 400, 256},
    {"HalfRenderScale", 320, 180, {{kBlock, 24}, {kRenderScale, 3}}},
    {"DebrisPicture", 320, 180, {{kBlock, 24}, {kMaterial, 1}}},
    {"TallPicture", 120, 300, {{kBlock, 10}, {kInertia, 2}}},
    // The sparks' slots: every slot lit and drifting fastest, still, and late
    // on the demo clock (which wraps at 4096 s: ids far from zero); beyond
    // "Speed"'s range the main program proper draws.
    {"SparksFastest", 320, 180, {{kBlock, 24}, {kSparks, 1}, {kSpeed, 4}}},
    {"SparksStill", 320, 180, {{kBlock, 24}, {kSparks, 1}, {kSpeed, 0}}},
    {"SparksLateOnTheClock", 320, 180, {{kBlock, 24}, {kSparks, 1}, {kSpeed, 4}}, 3, 0, 0, 4090.5},
    {"SparksWithLargestInertia", 320, 180, {{kSparks, 1}, {kScope, 1}, {kInertia, 2}}, 6},
    {"SpeedBeyondRange", 320, 180, {{kBlock, 24}, {kSparks, 1}, {kSpeed, 9}}},
    {"Hd720", 1280, 720, {}, 2},
    {"Above4Mpx", 2400, 1800, {}, 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, CellPrePassIdentity, ::testing::ValuesIn(kCases), caseName);

// The fixture's motion moves the cells: with the pre-pass, "Inertia" 2
// changes many pixels against "Inertia" 0, so the identity above covers
// pixels reading cells away from their own.
TEST_F(CellPrePass, InertiaMovesTheCellsInTheFixture) {
  const Case still{"still", 320, 180, {{kBlock, 12}, {kScope, 1}, {kInertia, 0}}, 6};
  const Case moved{"moved", 320, 180, {{kBlock, 12}, {kScope, 1}, {kInertia, 2}}, 6};
  const auto a = render(still, false), b = render(moved, false);
  ASSERT_EQ(a.size(), b.size());
  const int changed = differingPixels(a.back(), b.back());
  EXPECT_GT(changed, 320 * 180 / 20) << "the body's inertia hardly moves the picture";
}

// The fixture shows sparks: with every slot lit, many pixels differ from a
// picture without sparks, so the identity above covers the slots' values.
TEST_F(CellPrePass, SparksShowInTheFixture) {
  const Case none{"none", 320, 180, {{kBlock, 24}, {kSparks, 0}}};
  const Case lit{"lit", 320, 180, {{kBlock, 24}, {kSparks, 1}}};
  const auto a = render(none, false), b = render(lit, false);
  ASSERT_EQ(a.size(), b.size());
  const int changed = differingPixels(a.back(), b.back());
  EXPECT_GT(changed, 320 * 180 / 100) << "hardly any spark in the fixture";
}

// RGBA32F 2D textures alive in the context, as width x height.
std::vector<std::pair<int, int>> floatTextures() {
  std::vector<std::pair<int, int>> found;
  for (const testenv::LiveTexture& t : testenv::liveTextures())
    if (t.format == GL_RGBA32F) found.emplace_back(t.width, t.height);
  return found;
}

// The pre-pass really runs as loaded: its targets exist while the instance
// lives and only then, and not with FX_NO_CELL_PASS. The cells' holds one
// float texel per cell of the smallest "Block" (3 pixels of a 1080-line
// picture) over the whole picture; the slots' one per slot of both spark
// layers (0.05 and 0.035 of the height) side by side, each a power of two.
TEST_F(CellPrePass, CellTargetLivesWithTheInstance) {
  constexpr int kW = 320, kH = 180;
  const double aspect = double(kW) / double(kH);
  const int cellsAcross = int(std::ceil(aspect * 1080.0 / 3.0));
  const int cellsUp = int(std::ceil(1080.0 / 3.0));
  auto powerOfTwoAbove = [](double n) {
    int p = 1;
    while (p < n) p *= 2;
    return p;
  };
  const int slotsAcross = powerOfTwoAbove(aspect / 0.05) + powerOfTwoAbove(aspect / 0.035);
  const int slotsUp = powerOfTwoAbove(1.0 / 0.035);
  auto holdsCells = [&](const std::vector<std::pair<int, int>>& textures) {
    return std::count_if(textures.begin(), textures.end(), [&](const std::pair<int, int>& t) {
      const bool cells = t.first >= cellsAcross && t.second >= cellsUp;
      const bool slots = !cells && t.first >= slotsAcross && t.second >= slotsUp &&
                         (t.second & (t.second - 1)) == 0;
      return cells || slots;
    });
  };
  const std::vector<uint8_t> picture = movingScene(kW, kH, 0);
  host::InputTexture input;
  input.upload(kW, kH, picture);
  for (const bool perPixel : {true, false}) {
    SCOPED_TRACE(perPixel ? "FX_NO_CELL_PASS" : "as loaded");
    const auto before = holdsCells(floatTextures());
    testenv::setEnv("FX_NO_CELL_PASS", perPixel ? "1" : nullptr);
    {
      host::HostSession s(lib_);
      ASSERT_TRUE(s.open(kW, kH));
      testenv::setEnv("FX_NO_CELL_PASS", nullptr);
      ASSERT_EQ(s.process(&input, kFirstFrameTime), FF_SUCCESS);
      EXPECT_EQ(holdsCells(floatTextures()) - before, perPixel ? 0 : 2) << "the cells' and the slots' targets";
    }
    EXPECT_EQ(holdsCells(floatTextures()), before) << "released with the instance";
  }
}

}  // namespace
