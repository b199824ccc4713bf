// The frame driver's and the frame clock's pure computations, as tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "pass_kit/frame_math.h"
#include "sdk/frame_clock.h"

namespace {

TEST(FrameMath, FieldSize) {
  const uint32_t kHuge = 4294967295u;
  const int kMesa = 16384;  // llvmpipe's GL_MAX_TEXTURE_SIZE
  const struct {
    uint32_t w, h;
    int limit;  // the context's GL_MAX_TEXTURE_SIZE
    int fieldHeight;
  } cases[] = {{1920, 1080, kMesa, 270}, {1080, 1920, kMesa, 853}, {4000, 10, kMesa, 16}, {1280, 720, kMesa, 270},
               {640, 481, kMesa, 361},   // 360.75 rounds up
               {0, 0, kMesa, 480},       // a zero viewport counts as 1 x 1
               {1, 1, kMesa, 480},
               {480, 1080, kMesa, 1080},  // 4:9, the tallest with square field texels
               {480, 1081, kMesa, 1080},  // taller: capped, texels taller than wide
               {1080, 2340, kMesa, 1040}, // a phone portrait
               {16, 1080, kMesa, 1080},   // LED strips
               {8, 512, kMesa, 1080},
               {64, 1080, kMesa, 1080},
               {1, 69906, kMesa, 1080},   // 480 x 69906 would be 2^25 texels
               {64, kHuge, kMesa, 1080},  // 480 x 2^32 / 64 overflows an int and a 32-bit long
               {1, kHuge, kMesa, 1080},
               {kHuge, 1, kMesa, 16},
               {kHuge, kHuge, kMesa, 480},
               {1080, 1920, 1024, 853},   // a smaller GL limit
               {16, 1080, 1024, 1024},    // a GL limit below the field's own cap
               {16, 1080, 12, 12}};       // a limit below the minimum of 16 still wins
  for (const auto& c : cases) {
    const fxframe::Size s = fxframe::fieldSize(c.w, c.h, c.limit);
    EXPECT_EQ(s.width, 480);
    EXPECT_EQ(s.height, c.fieldHeight) << c.w << "x" << c.h << " under a limit of " << c.limit;
  }
  EXPECT_EQ(fxframe::fieldSize(1080, 1920).height, 853) << "without a limit, the one every GL 4.1 context has";
}

TEST(FrameMath, StabilisationAndRenderSizesStayWithinTheOutputAndTheLimit) {
  const uint32_t kHuge = 4294967295u;
  const fxframe::Size hd{1920, 1080}, small{64, 48};
  const struct {
    const char* what;
    uint32_t pw, ph, hw, hh;  // picture and hardware size of the input
    bool reduced;
    fxframe::Size render;
    int limit;
    int sw, sh;
  } cases[] = {
      {"the input's size", 1920, 1080, 1920, 1080, false, hd, 16384, 1920, 1080},
      {"a padded input keeps its hardware size", 1920, 1080, 2048, 2048, false, hd, 16384, 2048, 2048},
      {"a reduced scale caps at the render size", 1920, 1080, 2048, 2048, true, fxframe::Size{960, 540}, 16384, 960,
       540},
      {"a huge input into a small output", 16384, 16384, 16384, 16384, false, small, 16384, 64, 48},
      {"a small input into a large output", 4, 4, 4, 4, false, hd, 16384, 4, 4},
      {"hardware 0 counts as 1", 0, 0, 0, 0, false, small, 16384, 1, 1},
      {"the GL limit", 8, 8, 65536, 65536, false, fxframe::Size{16384, 16384}, 16384, 16384, 16384},
      {"beyond every int", 1, 1, kHuge, kHuge, false, small, 16384, 16384, 16384},
  };
  for (const auto& c : cases) {
    const fxframe::Size s = fxframe::stabilisationSize(c.pw, c.ph, c.hw, c.hh, c.reduced, c.render, c.limit);
    EXPECT_EQ(s.width, c.sw) << c.what;
    EXPECT_EQ(s.height, c.sh) << c.what;
  }

  const struct {
    int w, h;
    float scale;
    int limit;
    int rw, rh;
  } renders[] = {{1920, 1080, 1.0f, 16384, 1920, 1080}, {32768, 100, 1.0f, 16384, 16384, 100},
                 {20, 20, 0.5f, 16384, 16, 16},         {20, 20, 0.5f, 8, 8, 8},
                 {0, 0, 1.0f, 16384, 16, 16}};
  for (const auto& r : renders) {
    const fxframe::Size s = fxframe::renderSize(r.w, r.h, r.scale, r.limit);
    EXPECT_EQ(s.width, r.rw) << r.w << "x" << r.h << " at " << r.scale;
    EXPECT_EQ(s.height, r.rh) << r.w << "x" << r.h << " at " << r.scale;
  }
}

TEST(FrameMath, InputSizesTheFrameDriverAccepts) {
  const struct {
    uint32_t pw, ph, hw, hh;
    bool usable;
  } cases[] = {
      {1920, 1080, 1920, 1080, true},    {1920, 1080, 2048, 2048, true},   {1920, 1080, 1919, 1080, false},
      {1920, 1080, 1920, 0, false},      {64, 48, 65536, 48, false},       {64, 48, 64, 33554432, false},
      {64, 48, 16384, 16384, true},      {64, 48, 16385, 48, false},       {0, 0, 0, 0, true},
      {4294967295u, 1, 4294967295u, 1, false},
      // One short on either side; exactly the limit on either side, one above.
      {1920, 1080, 1920, 1079, false},   {64, 48, 64, 16384, true},        {64, 48, 64, 16385, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fxframe::inputSizesUsable(c.pw, c.ph, c.hw, c.hh, 16384), c.usable)
        << c.pw << "x" << c.ph << " in " << c.hw << "x" << c.hh;
}

TEST(FrameMath, RenderScaleAndSize) {
  const float kAuto = 0, kFull = 1, k75 = 2, k50 = 3;
  const struct {
    float option;
    int w, h;
    float scale;
    int rw, rh;
  } cases[] = {
      {kAuto, 1920, 1080, 1.0f, 1920, 1080},  // s = 2: no reduction
      {kAuto, 3840, 2160, 1.0f, 3840, 2160},  // s = 1
      {kAuto, 4096, 2160, 1.0f, 4096, 2160},  // s = 0.968, not below 0.92
      {kAuto, 4096, 2304, 1.0f, 4096, 2304},  // s = 0.9375, not below 0.92 either: full size
      {kAuto, 7680, 4320, 0.5f, 3840, 2160},  // s = 0.5
      {kAuto, 1, 1, 1.0f, 16, 16},            // area 1: full, at least 16
      {kFull, 7680, 4320, 1.0f, 7680, 4320},
      {k75, 1920, 1080, 0.75f, 1440, 810},
      {k50, 20, 20, 0.5f, 16, 16},  // 10 x 10 is raised to the minimum of 16
      {2.6f, 100, 100, 0.5f, 50, 50},  // the option value is taken to the nearest integer
      {7.0f, 7680, 4320, 0.5f, 3840, 2160},  // an unknown value means Auto
  };
  for (const auto& c : cases) {
    const float s = fxframe::renderScale(c.option, c.w, c.h);
    EXPECT_FLOAT_EQ(s, c.scale) << c.option << " at " << c.w << "x" << c.h;
    const fxframe::Size r = fxframe::renderSize(c.w, c.h, s);
    EXPECT_EQ(r.width, c.rw);
    EXPECT_EQ(r.height, c.rh);
  }
  const float s5k = fxframe::renderScale(kAuto, 5120, 2880);  // sqrt(8294400 / 14745600) = 0.75
  EXPECT_NEAR(s5k, 0.75f, 1e-6f);
  EXPECT_TRUE(fxframe::isReduced(s5k));
  EXPECT_FALSE(fxframe::isReduced(1.0f));
}

TEST(FrameMath, FrameDt) {
  const struct {
    double last, now;
    float dt;
  } cases[] = {
      {-1.0, 5.0, 1.0f / 60},       // after a reset
      {5.0, 5.0, 1.0f / 60},        // host time stands still
      {5.0, 4.0, 1.0f / 60},        // runs backwards
      {5.0, 6.0, 1.0f / 15},        // a one-second gap
      {5.0, 5.001, 1.0f / 240},     // 1 ms
      {5.0, 5.02, 0.02f},           // an ordinary frame
  };
  for (const auto& c : cases) {
    double last = c.last;
    EXPECT_FLOAT_EQ(fxframe::nextFrameDt(c.now, last), c.dt) << c.last << " -> " << c.now;
    EXPECT_EQ(last, c.now);
  }
}

TEST(FrameMath, BeatClockCountsWrappedBars) {
  const struct {
    float from, to;
    float bars;
  } cases[] = {{0.97f, 0.02f, 1}, {0.6f, 0.3f, 0}, {0.2f, 0.9f, 0}, {0.51f, 0.0f, 1}, {0.5f, 0.0f, 0}};
  for (const auto& c : cases) {
    float count = 3.0f, last = c.from;
    const float clock = fxframe::beatClock(c.to, count, last);
    EXPECT_FLOAT_EQ(count, 3.0f + c.bars) << c.from << " -> " << c.to;
    EXPECT_FLOAT_EQ(clock, count + c.to);
    EXPECT_FLOAT_EQ(last, c.to);
  }
}

TEST(FrameMath, InertiaTileReachHoldsTheDiscsFarthestTapAndItsFootprint) {
  // Worked out here from the disc's own taps (angle 2.39996 k, radius
  // 0.04 sqrt(k / 8) frame heights, x scaled by height / width): the farthest
  // tap along each axis in field texels, plus the 1.5 texels a filtered read
  // reaches past its place, and a texel of rounding; in blocks of 8, rounded up.
  const struct {
    uint32_t w, h;
  } cases[] = {{1280, 720}, {1920, 1080}, {1080, 1920}, {640, 481}, {16, 1080}, {4000, 10}, {64, 36}};
  for (const auto& c : cases) {
    const fxframe::Size field = fxframe::fieldSize(c.w, c.h);
    double farX = 0, farY = 0;
    for (int k = 1; k < 9; ++k) {
      const double angle = 2.39996 * k, radius = 0.04 * std::sqrt(k / 8.0);
      farX = std::max(farX, std::fabs(std::cos(angle)) * radius * double(c.h) / double(c.w) * field.width);
      farY = std::max(farY, std::fabs(std::sin(angle)) * radius * field.height);
    }
    const fxframe::TileReach r = fxframe::inertiaTileReach(float(c.w), float(c.h), field);
    EXPECT_GE(r.x * 8.0, farX + 2.5) << c.w << "x" << c.h << ": the tiles miss texels the disc reads along x";
    EXPECT_GE(r.y * 8.0, farY + 2.5) << c.w << "x" << c.h << ": the tiles miss texels the disc reads along y";
    EXPECT_LT(r.x * 8.0, 0.04 * double(c.h) / double(c.w) * field.width + 2.5 + 8.0)
        << c.w << "x" << c.h << ": a block more along x than the disc's radius needs";
    EXPECT_LT(r.y * 8.0, 0.04 * field.height + 2.5 + 8.0)
        << c.w << "x" << c.h << ": a block more along y than the disc's radius needs";
  }
}

TEST(FrameMath, PerFrameRates) {
  // amin = 1 - (0.9 Edge_Smooth) ^ (60 dt); decay = Motion_Decay ^ (60 dt).
  EXPECT_NEAR(1.0f - fxframe::perFrameRate(0.9f * 1.0f, 1.0f / 60), 0.1f, 1e-6f);
  EXPECT_NEAR(1.0f - fxframe::perFrameRate(0.9f * 0.8f, 1.0f / 30), 0.4816f, 1e-4f);
  EXPECT_NEAR(fxframe::perFrameRate(0.92f, 1.0f / 30), 0.8464f, 1e-5f);
}

TEST(FrameClock, DemoClock) {
  using ffglqs::FrameClock;
  const struct {
    double host;
    float previous;
    float time, dt;
  } cases[] = {
      {11.0, 10.0f, 11.0f, 0.25f},                   // steps are limited to 0.25 s
      {10.1, 10.0f, 10.1f, 0.1f},                    //
      {10.0, 10.0f, 10.0f, 0.0f},                    // still
      {9.0, 10.0f, 9.0f, 0.0f},                      // backwards
      {4096.25, 4095.9f, 0.25f, 0.0f},               // wraps every 4096 s
      {-1.5, 0.0f, -1.5f, 0.0f},                     // the remainder takes the host time's sign
  };
  for (const auto& c : cases) {
    const auto s = FrameClock::DemoStep(c.host, c.previous);
    EXPECT_NEAR(s.time, c.time, 1e-4f) << c.host;
    EXPECT_NEAR(s.deltaTime, c.dt, 1e-4f) << c.host;
  }
  EXPECT_NEAR(FrameClock::DemoStep(4095.99, 4095.9f).time, 4095.99f, 1e-3f);
}

TEST(FrameClock, WallClockFirstStepEqualsTime) {
  // However long the instance waited, the first deltaTime equals its time.
  const auto first = ffglqs::FrameClock::WallStep(int64_t(7.5e9), 0.0f);
  EXPECT_FLOAT_EQ(first.time, 7.5f);
  EXPECT_FLOAT_EQ(first.deltaTime, 7.5f);
  const auto next = ffglqs::FrameClock::WallStep(int64_t(7.52e9), first.time);
  EXPECT_NEAR(next.deltaTime, 0.02f, 1e-5f);
}

}  // namespace
