// The pixel fire end to end: the built plugin, loaded and driven through
// plugMain by the headless host exactly as a host does, draws small frames
// that are compared pixel by pixel with the C++ model of the effect
// (tests/reference/torvane_reference). The plugin runs under the demo clock,
// so the shader's `time` is the host time the session sends with each frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/host_session.h"
#include "host/plugin_library.h"
#include "tests/reference/torvane_reference.h"
#include "tests/support/gl_test_env.h"
#include "tests/support/tolerances.h"

namespace {

using ref::vec3;
using ref::vec4;

// Parameter indices: the effect's seven come first.
enum Param : uint32_t { kPalette = 0, kBlock, kIntensity, kSparks, kSpeed, kVolume3D, kMix };

// 240 x 216 output. A cell's brightness and alpha are read at its centre;
// the input pictures are sized so that every cell centre falls on a texel
// centre and needs no filtering (the GPU filters 8-bit textures to 8-bit
// results, which a steep ramp segment would turn into visible steps): with
// "Block" 35 a cell is 7 pixels of the same-size input, with the default 6 a
// cell is 1.2 output pixels and one texel of a 200 x 180 input. The 8 % gap
// line of a 7-pixel cell covers its first pixel row and column. No cell edge
// comes within 0.06 pixel of a pixel centre, so no pixel's cell is decided
// by rounding.
constexpr int kWidth = 240;
constexpr int kHeight = 216;
constexpr int kPixels = kWidth * kHeight;

// An RGBA8 premultiplied picture, bottom row first.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
  // Brightness of the straight colour, black where transparent.
  float luma(int x, int y) const {
    const uint8_t* p = at(x, y);
    return p[3] == 0 ? 0.0f : (0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]) / float(p[3]);
  }
};

uint8_t toByte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// The scene's fully transparent rectangle, as a share of the picture's size.
constexpr float kClearU1 = 0.3f;   // u below this ...
constexpr float kClearV0 = 0.65f;  // ... and v from this up

// Smooth colours whose brightness runs from about 0.05 on the left to about
// 0.95 on the right with a slow vertical wave, so the spark threshold of 0.35
// and the whole ramp are crossed; a fully transparent rectangle at the top
// left and a half-transparent band over the bottom ninth.
Picture scenePicture(int w, int h) {
  Picture p{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
      const float k = std::clamp(u * (0.8f + 0.25f * std::sin(6.2831853f * 1.5f * v)) + 0.05f, 0.0f, 1.0f);
      const vec3 straight(std::min(1.0f, 1.1f * k + 0.02f), 0.95f * k,
                          std::clamp(0.15f + 0.6f * k * (1.0f - v), 0.0f, 1.0f));
      float alpha = v < 1.0f / 9.0f ? 0.5f : 1.0f;
      if (u < kClearU1 && v >= kClearV0) alpha = 0.0f;
      uint8_t* px = &p.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
      px[0] = toByte(straight.x * alpha);
      px[1] = toByte(straight.y * alpha);
      px[2] = toByte(straight.z * alpha);
      px[3] = toByte(alpha);
    }
  return p;
}

Picture whitePicture(int w, int h) { return Picture{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 255)}; }

constexpr uint32_t kPadding = 0xFF00FFFFu;  // opaque magenta outside the picture

// The texture the host uploads, as the model samples it: the picture in the
// bottom-left corner of a hardware-size texture filled with the padding.
ref::Sampler2D hardwareTexture(const Picture& p, int hw, int hh) {
  ref::Sampler2D s;
  s.width = hw;
  s.height = hh;
  const vec4 pad(float(kPadding >> 24) / 255.0f, float((kPadding >> 16) & 255) / 255.0f,
                 float((kPadding >> 8) & 255) / 255.0f, float(kPadding & 255) / 255.0f);
  s.texels.assign(size_t(hw) * size_t(hh), pad);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* px = p.at(x, y);
      s.texels[size_t(y) * size_t(hw) + size_t(x)] =
          vec4(float(px[0]) / 255.0f, float(px[1]) / 255.0f, float(px[2]) / 255.0f, float(px[3]) / 255.0f);
    }
  return s;
}

float channel(const vec4& v, int c) { return c == 0 ? v.x : c == 1 ? v.y : c == 2 ? v.z : v.w; }

vec3 hexColour(int h) { return vec3(float((h >> 16) & 255), float((h >> 8) & 255), float(h & 255)) / 255.0f; }

// What a case checks beyond the comparison with the model, from the
// effect's stated behaviour rather than from the model's arithmetic.
enum class Check {
  None,
  RampEnd,           // spark-free opaque pixels show `colour`, black on gap lines
  InputBack,         // the output is the input picture
  ClearStaysClear,   // the transparent rectangle stays transparent
  SparksOverBright,  // sparks change only pixels near bright input
};

struct Case {
  const char* name;
  bool white;                                   // a white picture instead of the scene
  int inputWidth, inputHeight;                  // the picture's size
  std::vector<std::pair<Param, float>> params;  // set on the plugin; the rest keep their defaults
  double hostTime;
  int hardwareWidth = 0, hardwareHeight = 0;  // the input texture's allocated size; 0: the picture's
  Check check = Check::None;
  vec3 colour{};  // for RampEnd
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// How a GPU pixel and the model's agree: per channel, within 2 steps of 255
// times the model's value (the reason: tests/support/tolerances.h).
constexpr float kTolerance = tolerance::kRGBA8EffectSteps;

// Away from the sparks, the share of pixels that must agree. The rest may
// differ where the flicker hash of a cell lies right at its wrap from 1 to 0:
// the GPU rounds inside the hash differently (it fuses multiplies and adds),
// the hash jumps to the other end and the whole cell takes another colour.
// That happens to about one cell in a thousand (measured 0 to 60 pixels per
// frame here, at most 0.12 %).
constexpr double kCellShare = 0.995;

// Among the pixels the model shows a spark on, the share that must agree.
// Sparks are a few pixels each, so discrete decisions show at their edges: a
// pixel centre within rounding of an arm's edge, a spark hash at its wrap or
// at the "Sparks" threshold, a brightness sample at 0.35, and the twinkle,
// whose phase is 30 times a hash that the GPU rounds differently by up to
// about 1e-3 (a few steps on a bright spark over a dark cell). Measured 90 %
// to 100 % per frame; a spark rule gone wrong (a sixth of the sparks missing
// or added, say) costs far more.
constexpr double kSparkShare = 0.85;

class TorvaneEndToEnd : public testenv::PluginFixture, public ::testing::WithParamInterface<Case> {
 protected:
  // A fresh instance with the case's parameters (every other parameter,
  // framework ones included, at its default), one frame 1/60 s before the
  // measured one as a host would send, then the measured frame read back.
  std::vector<uint8_t> render(const Case& c, const Picture& picture,
                              const std::vector<std::pair<Param, float>>& params) {
    host::HostSession s(lib_);
    EXPECT_TRUE(s.open(kWidth, kHeight)) << "instantiation failed";
    if (!s.isOpen()) return {};
    for (const auto& [index, value] : params) EXPECT_EQ(lib_.setParameter(s.instance(), index, value), FF_SUCCESS);
    host::InputTexture input;
    input.upload(uint32_t(picture.width), uint32_t(picture.height), picture.rgba, uint32_t(c.hardwareWidth),
                 uint32_t(c.hardwareHeight), kPadding);
    EXPECT_EQ(s.process(&input, c.hostTime - 1.0 / 60.0), FF_SUCCESS);
    EXPECT_EQ(s.process(&input, c.hostTime), FF_SUCCESS);
    EXPECT_TRUE(s.violations().empty()) << s.violationText();
    return s.output().read();
  }

};

TEST_P(TorvaneEndToEnd, MatchesTheModel) {
  const Case& c = GetParam();
  const Picture picture =
      c.white ? whitePicture(c.inputWidth, c.inputHeight) : scenePicture(c.inputWidth, c.inputHeight);
  const std::vector<uint8_t> gpu = render(c, picture, c.params);
  ASSERT_EQ(gpu.size(), size_t(kPixels) * 4);
  auto gpuAt = [&](int x, int y, int ch) { return int(gpu[(size_t(y) * kWidth + size_t(x)) * 4 + size_t(ch)]); };
  // Largest difference over the four channels, in 8-bit steps.
  auto stepsOff = [&](int x, int y, const vec4& want) {
    float d = 0.0f;
    for (int ch = 0; ch < 4; ++ch) d = std::max(d, std::fabs(float(gpuAt(x, y, ch)) - 255.0f * channel(want, ch)));
    return d;
  };

  // The model, fed what the plugin was fed. Its parameter defaults are the
  // effect's stated ones, so a plugin default that differs shows up here.
  const int hw = c.hardwareWidth ? c.hardwareWidth : picture.width;
  const int hh = c.hardwareHeight ? c.hardwareHeight : picture.height;
  ref::Uniforms& u = ref::uniforms();
  u = ref::Uniforms{};
  u.resolution = ref::vec2(float(kWidth), float(kHeight));
  u.time = float(std::fmod(c.hostTime, 4096.0));
  u.maxUV = ref::vec2(float(picture.width) / float(hw), float(picture.height) / float(hh));
  u.inputTexture = hardwareTexture(picture, hw, hh);
  ref::TorvaneParams& prm = ref::torvaneParams();
  prm = ref::TorvaneParams{};
  float* const slot[] = {&prm.Palette, &prm.Block, &prm.Intensity, &prm.Sparks, &prm.Speed, &prm.Volume_3D, &prm.Mix};
  for (const auto& [index, value] : c.params) *slot[index] = value;

  // A pixel is a spark pixel when it lies within the reach of a spark's
  // cross, whether or not the model shows that spark; the rest are cell
  // pixels.
  std::vector<ref::TorvaneTrace> traces(kPixels);
  int cells = 0, cellsAgree = 0, lit = 0, litAgree = 0, agree = 0;
  float worst = 0.0f;
  int worstX = 0, worstY = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      ref::TorvaneTrace& t = traces[size_t(y) * kWidth + size_t(x)];
      const vec4 want = ref::torvanePixel(x, y, &t);
      const float diff = stepsOff(x, y, want);
      const bool ok = diff <= kTolerance;
      agree += ok;
      if (t.sparkReach > 1.05f) {
        ++cells;
        cellsAgree += ok;
      } else if (t.spark > 0.0f) {
        ++lit;
        litAgree += ok;
      }
      if (diff > worst) {
        worst = diff;
        worstX = x;
        worstY = y;
      }
    }
  const double cellShare = double(cellsAgree) / std::max(cells, 1);
  const double sparkShare = double(litAgree) / std::max(lit, 1);
  std::ostringstream summary;
  summary << c.name << ": " << 100.0 * agree / kPixels << " % of all pixels within " << kTolerance
          << " steps of the model; cells " << 100.0 * cellShare << " % of " << cells << ", sparks "
          << 100.0 * sparkShare << " % of " << lit << "; worst " << worst << " steps at (" << worstX << ", "
          << worstY << ")";
  std::cout << "[ shares   ] " << summary.str() << "\n";
  EXPECT_GE(cellShare, kCellShare) << summary.str();
  EXPECT_GE(sparkShare, kSparkShare) << summary.str();

  switch (c.check) {
    case Check::None:
      break;
    case Check::RampEnd: {
      // Over opaque input, away from every spark's reach (shown or not), a
      // pixel is the ramp's end colour, or black on a gap line. One step for
      // the output's rounding.
      int bad = 0, checked = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const ref::TorvaneTrace& t = traces[size_t(y) * kWidth + size_t(x)];
          if (t.sparkReach <= 1.05f || t.cellAlpha < 1.0f) continue;
          const vec4 want(t.gap > 0.0f ? c.colour : vec3(0.0f), 1.0f);
          ++checked;
          bad += stepsOff(x, y, want) > 1.0f;
        }
      EXPECT_GT(checked, kPixels / 2);
      EXPECT_EQ(bad, 0) << bad << " of " << checked << " spark-free pixels are neither the ramp's end colour nor black";
      break;
    }
    case Check::InputBack: {
      // The picture goes through the input texture and back: one step.
      int worstIn = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
          for (int ch = 0; ch < 4; ++ch)
            worstIn = std::max(worstIn, std::abs(gpuAt(x, y, ch) - int(picture.at(x, y)[ch])));
      EXPECT_LE(worstIn, 1);
      break;
    }
    case Check::ClearStaysClear: {
      // A spark's cross reaches at most 1.84 pixels from its centre along
      // either axis, so no spark centred outside the rectangle shows 2
      // pixels inside it, and one cell (7 pixels) further in every cell
      // centre is transparent.
      int shown = 0;
      for (int y = int(kClearV0 * kHeight) + 10; y < kHeight; ++y)
        for (int x = 0; x < int(kClearU1 * kWidth) - 10; ++x) shown += gpuAt(x, y, 3) != 0;
      EXPECT_EQ(shown, 0) << shown << " pixels of the transparent area are not transparent";
      break;
    }
    case Check::SparksOverBright: {
      // The same frame with "Sparks" 0: the pixels that change are the
      // sparks. A spark shows only where the brightness at its centre is
      // 0.35 or more; its centre lies within 1.84 pixels of each of its
      // pixels along either axis, and the filtered brightness there is an
      // average of input texels, so some texel within 3 pixels must be that
      // bright (0.34: the GPU filters to 8 bits).
      std::vector<std::pair<Param, float>> noSparks = c.params;
      noSparks.emplace_back(kSparks, 0.0f);
      const std::vector<uint8_t> plain = render(c, picture, noSparks);
      ASSERT_EQ(plain.size(), gpu.size());
      int sparkPixels = 0, overDark = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const size_t i = (size_t(y) * kWidth + size_t(x)) * 4;
          if (std::equal(&gpu[i], &gpu[i] + 4, &plain[i])) continue;
          ++sparkPixels;
          float brightest = 0.0f;
          for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
              brightest = std::max(brightest, picture.luma(std::clamp(x + dx, 0, picture.width - 1),
                                                           std::clamp(y + dy, 0, picture.height - 1)));
          overDark += brightest < 0.34f;
        }
      EXPECT_GT(sparkPixels, 100) << "no sparks to speak of";
      EXPECT_EQ(overDark, 0) << overDark << " of " << sparkPixels << " spark pixels lie over dark input";
      break;
    }
  }
}

const Case kCases[] = {
    {"Defaults", false, 200, 180, {}, 7.3},
    {"FireCells", false, kWidth, kHeight, {{kBlock, 35}}, 7.3},
    // Each palette at its ends: "Intensity" 0 gives the first colour
    // everywhere, "Intensity" 3 over white the last; none is a Solar colour.
    {"FireFirstColour", false, kWidth, kHeight, {{kBlock, 35}, {kIntensity, 0}}, 7.3, 0, 0, Check::RampEnd,
     vec3(0.107f, 0.077f, 0.076f)},
    {"BlueFirstColour", false, kWidth, kHeight, {{kBlock, 35}, {kIntensity, 0}, {kPalette, 1}}, 7.3, 0, 0,
     Check::RampEnd, hexColour(0x001428)},
    {"ToxicFirstColour", false, kWidth, kHeight, {{kBlock, 35}, {kIntensity, 0}, {kPalette, 2}}, 7.3, 0, 0,
     Check::RampEnd, hexColour(0x061a00)},
    {"PurpleFirstColour", false, kWidth, kHeight, {{kBlock, 35}, {kIntensity, 0}, {kPalette, 3}}, 7.3, 0, 0,
     Check::RampEnd, hexColour(0x14002a)},
    {"FireLastColour", true, kWidth, kHeight, {{kBlock, 35}, {kIntensity, 3}}, 7.3, 0, 0, Check::RampEnd,
     vec3(0.932f, 0.835f, 0.608f)},
    {"BlueLastColour", true, kWidth, kHeight, {{kBlock, 35}, {kIntensity, 3}, {kPalette, 1}}, 7.3, 0, 0,
     Check::RampEnd, hexColour(0xe8faff)},
    {"ToxicLastColour", true, kWidth, kHeight, {{kBlock, 35}, {kIntensity, 3}, {kPalette, 2}}, 7.3, 0, 0,
     Check::RampEnd, hexColour(0xf4ffd0)},
    {"PurpleLastColour", true, kWidth, kHeight, {{kBlock, 35}, {kIntensity, 3}, {kPalette, 3}}, 7.3, 0, 0,
     Check::RampEnd, hexColour(0xffd8ff)},
    // Each gradient palette over the whole scene.
    {"BlueRamp", false, kWidth, kHeight, {{kBlock, 35}, {kPalette, 1}}, 21.7},
    {"ToxicRamp", false, kWidth, kHeight, {{kBlock, 35}, {kPalette, 2}}, 21.7},
    {"PurpleRamp", false, kWidth, kHeight, {{kBlock, 35}, {kPalette, 3}}, 21.7},
    {"MixZero", false, kWidth, kHeight, {{kBlock, 35}, {kMix, 0}}, 7.3, 0, 0, Check::InputBack},
    {"MixHalf", false, kWidth, kHeight, {{kBlock, 35}, {kMix, 0.5f}}, 7.3},
    // Still noise, running flicker, sparks at 5 % of their drift, at two times.
    {"SpeedZero", false, kWidth, kHeight, {{kBlock, 35}, {kSpeed, 0}}, 7.3},
    {"SpeedZeroLater", false, kWidth, kHeight, {{kBlock, 35}, {kSpeed, 0}}, 12.9},
    {"FastSpeed", false, kWidth, kHeight, {{kBlock, 35}, {kSpeed, 4}}, 3.1},
    {"AllSparks", false, kWidth, kHeight, {{kBlock, 35}, {kSparks, 1}}, 7.3, 0, 0, Check::SparksOverBright},
    {"TransparentArea", false, kWidth, kHeight, {{kBlock, 35}}, 30.45, 0, 0, Check::ClearStaysClear},
    {"LargerHardwareTexture", false, kWidth, kHeight, {{kBlock, 35}}, 7.3, 300, 250},
};

INSTANTIATE_TEST_SUITE_P(Cases, TorvaneEndToEnd, ::testing::ValuesIn(kCases), caseName);

}  // namespace
