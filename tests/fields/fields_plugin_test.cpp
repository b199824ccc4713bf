// The analysis fields as a user sees them, through the built plugin in the
// headless host: motion reveal, inertia, volume shading and studio relief
// over keyed and unkeyed pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/host_session.h"
#include "host/plugin_library.h"
#include "tests/support/gl_test_env.h"
#include "tests/support/texel_compare.h"

namespace {

// Host indices of the parameters these tests set.
constexpr uint32_t kVolume3D = 5, kMix = 6, kMotionMode = 7, kMotion = 8, kStudio3D = 11, kInertia = 17, kScope = 18,
                   kMaskSource = 19;

constexpr double kFrame = 1.0 / 60.0;

// An RGBA8 picture, premultiplied, bottom row first, as the host hands it in.
struct Picture {
  int width, height;
  std::vector<uint8_t> px;
  Picture(int w, int h) : width(w), height(h), px(size_t(w) * size_t(h) * 4, 0) {}
  explicit Picture(const host::HostFramebuffer& fb)
      : width(int(fb.width())), height(int(fb.height())), px(fb.read()) {}

  // Straight colour and alpha in 0..1.
  void set(int x, int y, float r, float g, float b, float a) {
    uint8_t* p = &px[(size_t(y) * size_t(width) + size_t(x)) * 4];
    const float c[4] = {r * a, g * a, b * a, a};
    for (int k = 0; k < 4; ++k) p[k] = uint8_t(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255.0f));
  }
  int at(int x, int y, int c) const { return px[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)]; }
  float alpha(int x, int y) const { return float(at(x, y, 3)) / 255.0f; }
  // Largest difference of any channel at one pixel, in 8-bit steps.
  int difference(const Picture& o, int x, int y) const {
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
    return int(testsupport::compareTexels(&px[i], &o.px[i], 1).worst);
  }
};

class FieldsThroughThePlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_GL();
    ASSERT_TRUE(lib_.load(testenv::pluginPath())) << lib_.error();
  }

  // Opens a slot, sets the parameters, and draws `frames` frames of what
  // picture(frame) gives, one 60th of a second apart; calls
  // seen(frame, input, output) after each. Returns the last output.
  Picture run(int w, int h, const std::vector<std::pair<uint32_t, float>>& params, int frames,
              const std::function<Picture(int)>& picture,
              const std::function<void(int, const Picture&, const Picture&)>& seen = {}) {
    host::HostSession s(lib_);
    EXPECT_TRUE(s.open(uint32_t(w), uint32_t(h)));
    for (const auto& p : params) EXPECT_EQ(lib_.setParameter(s.instance(), p.first, p.second), FF_SUCCESS);
    host::InputTexture input;
    Picture out(w, h);
    for (int f = 0; f < frames; ++f) {
      const Picture in = picture(f);
      input.upload(uint32_t(w), uint32_t(h), in.px);
      EXPECT_EQ(s.process(&input, 10.0 + f * kFrame), FF_SUCCESS);
      out = Picture(s.output());
      if (seen) seen(f, in, out);
    }
    EXPECT_TRUE(s.violations().empty()) << s.violationText();
    s.close();
    return out;
  }

  host::PluginLibrary lib_;
};

// ---- motion reveal ---------------------------------------------------------------

// A grey, softly textured opaque background with a white square whose left
// edge is at x0.
Picture squareOver(int w, int h, int x0, int y0, int size) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool in = x >= x0 && x < x0 + size && y >= y0 && y < y0 + size;
      const float g = 0.3f + 0.05f * std::sin(0.2f * float(x)) * std::cos(0.15f * float(y));
      p.set(x, y, in ? 1.0f : g, in ? 1.0f : g, in ? 1.0f : g + 0.05f, 1.0f);
    }
  return p;
}

TEST_F(FieldsThroughThePlugin, MotionRevealShowsTheEffectOnlyWhereThePictureMoves) {
  const int w = 192, h = 96, size = 24, y0 = 36, step = 3, still = 6, moving = 8;
  auto x0At = [&](int f) { return 40 + step * std::max(0, f - still); };
  auto picture = [&](int f) { return squareOver(w, h, x0At(f), y0, size); };
  int stillWorst = 0;
  const Picture out =
      run(w, h, {{kMotionMode, 1.0f}, {kMotion, 1.0f}}, still + moving, picture, [&](int f, const Picture& in, const Picture& o) {
        if (f >= still) return;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) stillWorst = std::max(stillWorst, o.difference(in, x, y));
      });
  const Picture in = picture(still + moving - 1);
  // A still picture comes out as it went in: the stabilised copy is exact for
  // an opaque picture, and an 8-bit picture goes through 8-bit targets.
  EXPECT_LE(stillWorst, 1) << "a still picture comes out as the input";

  // Where it moved last: the bands the square's edges just swept, 3 pixels wide.
  const int last = x0At(still + moving - 1), before = x0At(still + moving - 2);
  long moved = 0;
  int movedPixels = 0;
  for (int y = y0 + 2; y < y0 + size - 2; ++y)
    for (int x : {before + 1, last + size + 1 - step}) {
      moved += out.difference(in, x, y);
      ++movedPixels;
    }
  // Away from everywhere the square went (the trail spreads 2 pixels a frame
  // and fades below the reveal's threshold within two frames), the input.
  int awayWorst = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool near = x > x0At(0) - 10 && x < last + size + 10 && y > y0 - 10 && y < y0 + size + 10;
      if (!near) awayWorst = std::max(awayWorst, out.difference(in, x, y));
    }
  std::printf("[ measured ] moving edges differ from the input by %.1f steps on average; elsewhere at most %d\n",
              double(moved) / movedPixels, awayWorst);
  // The fire's colours are far from both the white square and the grey
  // ground (about 100 steps here); 30 leaves room for its flicker and gaps.
  EXPECT_GT(double(moved) / movedPixels, 30.0) << "the effect shows where the picture moves";
  EXPECT_LE(awayWorst, 1) << "the input shows where nothing moved";
}

// ---- inertia ------------------------------------------------------------------

// A keyed subject: an opaque disc with a soft one-pixel edge over a transparent
// background, its inside patterned so the motion can be tracked, centred at
// (cx, cy) pixels.
Picture person(int w, int h, float cx, float cy, float radius) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
      const float a = std::clamp(radius + 0.5f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
      const float v = 0.5f + 0.3f * std::sin(0.8f * dx) * std::sin(0.8f * dy);
      p.set(x, y, v, 0.8f * v, 0.6f * v, a);
    }
  return p;
}

// Alpha-weighted mean x of a picture, in pixels.
float centroidX(const Picture& p) {
  double sum = 0.0, weight = 0.0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      sum += p.alpha(x, y) * (x + 0.5);
      weight += p.alpha(x, y);
    }
  return weight > 0.0 ? float(sum / weight) : 0.0f;
}

TEST_F(FieldsThroughThePlugin, WithInertiaThePictureLagsBehindAMovingSubjectAndOvershootsWhenItStops) {
  const int w = 240, h = 80, rest = 20, moving = 30, stopped = 40;
  const float speed = 0.6f;  // pixels per frame to the right: 0.15 picture widths per second
  auto cxAt = [&](int f) { return 70.0f + speed * float(std::clamp(f - rest, 0, moving)); };
  std::vector<float> shift;  // the output's centroid minus the input's, per frame
  // "Mix" 0: the output is the input picture, read where the inertia moves it.
  run(w, h, {{kMix, 0.0f}, {kInertia, 1.0f}, {kScope, 1.0f}, {kMaskSource, 0.0f}}, rest + moving + stopped,
      [&](int f) { return person(w, h, cxAt(f), 40.0f, 20.0f); },
      [&](int, const Picture& in, const Picture& out) { shift.push_back(centroidX(out) - centroidX(in)); });
  auto range = [&](int from, int to, bool lowest) {
    float v = shift[size_t(from)];
    for (int f = from; f < to; ++f) v = lowest ? std::min(v, shift[size_t(f)]) : std::max(v, shift[size_t(f)]);
    return v;
  };
  const float atRest = std::max(std::fabs(range(0, rest, true)), std::fabs(range(0, rest, false)));
  const float lag = range(rest, rest + moving, true);
  const float overshoot = range(rest + moving, rest + moving + stopped, false);
  std::printf("[ measured ] at rest within %.3f px; lags by %.2f px while moving; overshoots by %.2f px after "
              "stopping\n",
              atRest, -lag, overshoot);
  // Centroids of 8-bit alpha: a hundredth of a pixel is far below any displacement the wrapper lets through.
  EXPECT_LT(atRest, 0.05f) << "a subject at rest is not displaced";
  EXPECT_LT(lag, -1.0f) << "the picture lags behind the subject when it starts";
  EXPECT_GT(overshoot, 1.0f) << "and goes past it when it stops";
}

// ---- volume shading and studio relief ----------------------------------------------

struct KeyCase {
  const char* name;
  float maskSource;  // 0 "Alpha (Velmatte)", 1 "Luma Key"
  std::function<Picture(int, int, int)> picture;  // of this width and height, at this frame
  // The person arrives on the last frame: the shading there must be that of
  // a person who stood there all along (the mask field it reads is this
  // frame's, not the last one's).
  bool arrives = false;
};

// The person of the inertia test, at rest in the middle of a 128 x 96 picture.
constexpr int kW = 128, kH = 96;
constexpr float kCx = 64.0f, kCy = 48.0f, kRadius = 24.0f;

float distanceToPerson(int x, int y) {
  return std::hypot(float(x) + 0.5f - kCx, float(y) + 0.5f - kCy) - kRadius;
}

TEST_F(FieldsThroughThePlugin, VolumeShadingStaysInsideTheKeyedPerson) {
  const int kFrames = 4;
  const KeyCase cases[] = {
      {"alpha matte: a person over a transparent background", 0.0f,
       [](int w, int h, int) { return person(w, h, kCx, kCy, kRadius); }},
      {"luma key: a bright person over a dark opaque background", 1.0f,
       [](int w, int h, int) {
         Picture p = person(w, h, kCx, kCy, kRadius);
         for (int y = 0; y < h; ++y)
           for (int x = 0; x < w; ++x)
             if (distanceToPerson(x, y) > 0.5f) p.set(x, y, 0.05f, 0.04f, 0.06f, 1.0f);  // luminance below the key of 0.12
         return p;
       }},
      {"alpha matte: a person who arrives from the right on the last frame", 0.0f,
       [](int w, int h, int f) { return person(w, h, f == kFrames - 1 ? kCx : kCx + 46.0f, kCy, kRadius); }, true},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture in = c.picture(kW, kH, kFrames - 1);
    // Inertia off for a person who moves: it would be drawn displaced.
    auto render = [&](float volume, const std::function<Picture(int)>& frames) {
      return run(kW, kH,
                 {{kScope, 1.0f}, {kMaskSource, c.maskSource}, {kVolume3D, volume}, {kInertia, c.arrives ? 0.0f : 1.0f}},
                 kFrames, frames);
    };
    auto asGiven = [&](int f) { return c.picture(kW, kH, f); };
    // The same frames at the same host times, with and without volume shading.
    const Picture flat = render(0.0f, asGiven), shaded = render(1.0f, asGiven);
    if (c.arrives) {
      const Picture stood = render(1.0f, [&](int) { return in; });
      long apart = 0;
      int pixels = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          if (distanceToPerson(x, y) < -3.0f) {
            apart += shaded.difference(stood, x, y);
            ++pixels;
          }
      std::printf("[ measured ] on arrival, the shading is %.2f steps on average from a person who stood there\n",
                  double(apart) / pixels);
      // The mask stabiliser takes a coverage jump at once and smooths only
      // the blurs' small changes (about 2 steps here); a field one frame late
      // would leave the person unshaded (the shading is about 30 steps).
      EXPECT_LT(double(apart) / pixels, 6.0) << "the shading on arrival lags behind the person";
    }
    long inside = 0;
    int insidePixels = 0, outsideWorst = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const float d = distanceToPerson(x, y);
        if (d < -3.0f) {
          inside += shaded.difference(flat, x, y);
          ++insidePixels;
        }
        // The large blur of the mask reaches 21 field texels, about 5 pixels
        // here; the shading fades out within it.
        if (d > 6.0f) outsideWorst = std::max(outsideWorst, shaded.difference(flat, x, y));
      }
    std::printf("[ measured ] %s: shading changes the person by %.1f steps on average, the rest by at most %d\n",
                c.name, double(inside) / insidePixels, outsideWorst);
    // About 30 steps here; 3 is well clear of no shading at all.
    EXPECT_GT(double(inside) / insidePixels, 3.0) << "the person is shaded";
    // Where an arriving person came from, the mask's blurs are still settling.
    if (!c.arrives) {
      EXPECT_EQ(outsideWorst, 0) << "nothing outside the person is";
    }
  }
}

TEST_F(FieldsThroughThePlugin, StudioReliefDrawsTheTubeAndShadowAroundAKeyedPersonOnly) {
  // Three times the size of the shading test, so the shadow's offset (0.02 of
  // the width right, 0.032 of the height down) and the mask's large blur
  // (12 field texels, about 10 pixels here) span several pixels.
  const int w = 3 * kW, h = 3 * kH;
  const float cx = 3 * kCx, cy = 3 * kCy, radius = 3 * kRadius;
  auto distance = [&](float x, float y) { return std::hypot(x - cx, y - cy) - radius; };
  const float offX = 0.02f * float(w), offY = -0.032f * float(h);

  const std::vector<std::pair<uint32_t, float>> keyed = {{kScope, 1.0f}, {kMaskSource, 0.0f}, {kStudio3D, 1.0f}};
  const Picture in = person(w, h, cx, cy, radius);
  const Picture out = run(w, h, keyed, 4, [&](int) { return in; });
  // The same frames without the relief: the effect's own cells reach a little
  // past the outline.
  const Picture plain = run(w, h, {{kScope, 1.0f}, {kMaskSource, 0.0f}}, 4, [&](int) { return in; });

  // Mean coverage the relief adds where the input is transparent, over the
  // pixels that pass `where` (given the pixel centre's distance to the outline
  // and those of the points one shadow offset behind and ahead of it).
  auto meanAlpha = [&](const std::function<bool(float, float, float)>& where) {
    double sum = 0.0;
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float px = float(x) + 0.5f, py = float(y) + 0.5f;
        if (in.alpha(x, y) == 0.0f && where(distance(px, py), distance(px - offX, py - offY), distance(px + offX, py + offY))) {
          sum += out.alpha(x, y) - plain.alpha(x, y);
          ++n;
        }
      }
    return n ? float(sum / n) : -1.0f;
  };
  // Just outside the outline, where the shadow is cast from further out.
  const float tube = meanAlpha([](float d, float behind, float) { return d > 0.5f && d <= 1.5f && behind > d; });
  // Where the person, moved by the shadow's offset, would be.
  const float shadow = meanAlpha([](float d, float behind, float) { return d > 3.0f && behind < -3.0f; });
  // The mirror of that region on the other side: lit, nothing cast there.
  const float lit = meanAlpha([](float d, float behind, float ahead) { return d > 3.0f && ahead < -3.0f && behind > 0.0f; });
  std::printf("[ measured ] outside the person: alpha %.3f along the outline, %.3f in the shadow, %.3f on the lit side\n",
              tube, shadow, lit);
  // The tube's noise bends it in and out of a one-pixel ring, so only part of
  // the ring is covered; the shadow's coverage is at most 0.9 times 0.7.
  EXPECT_GT(tube, 0.15f) << "the tube lies along the outline";
  EXPECT_GT(shadow, 0.2f) << "the drop shadow falls right and down";
  EXPECT_LT(lit, 0.02f) << "and not up and left";

  // An empty picture: nothing to key, so no tube, no shadow, no picture.
  const Picture empty = run(w, h, keyed, 4, [&](int) { return Picture(w, h); });
  int worst = 0;
  for (uint8_t v : empty.px) worst = std::max(worst, int(v));
  EXPECT_EQ(worst, 0) << "something drawn over an empty picture";
}

}  // namespace
