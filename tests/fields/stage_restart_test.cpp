// The stabilisation stage keeps a frame of history: the input stabiliser's
// last picture and the motion reveal's trail. Whenever the stage starts again
// that history is of another picture, and what the user sees must not show
// it. Through plugMain, on the built plugin:
// - the reveal switched off and on again: a square walks across the left of
//   the picture and leaves a trail, the mode goes off, the square moves to
//   the right and stands, the mode comes back on; the left must show the
//   plain picture again;
// - a new input size: the stabiliser's targets are made again, cleared, and
//   its first frame must take the picture as it is, not blend it with the
//   cleared history (a faint picture would fade further).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/host_session.h"
#include "host/plugin_library.h"
#include "tests/support/gl_test_env.h"

namespace {

enum Param : uint32_t { kSparks = 3, kMotionMode = 7, kMotion = 8, kScope = 18 };

constexpr uint8_t kFaint = 26;  // the alpha of the faint picture, about a tenth

constexpr int kW = 320, kH = 180, kSide = 28;
constexpr int kLeftEnd = 150;  // the square walks and trails left of this column

// Opaque blue with a white square whose lower left corner is at (x, y).
std::vector<uint8_t> picture(int sx, int sy) {
  std::vector<uint8_t> px(size_t(kW) * kH * 4);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool in = x >= sx && x < sx + kSide && y >= sy && y < sy + kSide;
      uint8_t* p = &px[(size_t(y) * kW + size_t(x)) * 4];
      p[0] = in ? 255 : 0;
      p[1] = in ? 255 : 0;
      p[2] = in ? 255 : 200;
      p[3] = 255;
    }
  return px;
}

// Pixels of the left part that do not show the plain picture (blue, the
// effect's fire colours are nowhere near it), outside the square at sx.
int revealedLeft(const std::vector<uint8_t>& out, const std::vector<uint8_t>& in, int sx) {
  int n = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kLeftEnd; ++x) {
      if (x >= sx - 2 && x < sx + kSide + 2) continue;
      const size_t i = (size_t(y) * kW + size_t(x)) * 4;
      for (int c = 0; c < 3; ++c)
        if (std::abs(int(out[i + size_t(c)]) - int(in[i + size_t(c)])) > 2) {
          ++n;
          break;
        }
    }
  return n;
}

class StageRestart : public testenv::PluginFixture {};

TEST_F(StageRestart, AnOldTrailNeverShowsWhenTheRevealIsSwitchedOnAgain) {
  // Under "Full Frame" the whole stage stops with the reveal; under "Person"
  // the input stabiliser goes on and only the reveal stops.
  for (float scope : {0.0f, 1.0f}) {
    SCOPED_TRACE(scope == 0.0f ? "Scope Full Frame" : "Scope Person");
    host::HostSession s(lib_);
    ASSERT_TRUE(s.open(kW, kH)) << "instantiation failed";
    ASSERT_EQ(lib_.setParameter(s.instance(), kSparks, 0.0f), FF_SUCCESS);
    ASSERT_EQ(lib_.setParameter(s.instance(), kScope, scope), FF_SUCCESS);
    ASSERT_EQ(lib_.setParameter(s.instance(), kMotion, 1.0f), FF_SUCCESS);
    host::InputTexture input;
    int frame = 0;
    auto draw = [&](int sx, float mode) {
      EXPECT_EQ(lib_.setParameter(s.instance(), kMotionMode, mode), FF_SUCCESS);
      const std::vector<uint8_t> in = picture(sx, 76);
      input.upload(kW, kH, in);
      EXPECT_EQ(s.process(&input, 2.0 + double(frame++) / 30.0), FF_SUCCESS);
      EXPECT_TRUE(s.violations().empty()) << s.violationText();
      return revealedLeft(s.output().read(), in, sx);
    };

    // The square walks right across the left part: it leaves a trail there.
    int trail = 0;
    for (int sx = 10; sx <= 100; sx += 10) trail = draw(sx, 1.0f);
    EXPECT_GT(trail, 500) << "the walk left no trail to speak of: the test would show nothing";

    // The mode goes off; the square moves to the right and stands there.
    for (int k = 0; k < 4; ++k) draw(260, 0.0f);

    // The mode comes back: the left part shows the plain picture on every
    // frame, the first ones included.
    for (int k = 0; k < 5; ++k) {
      const int shown = draw(260, 1.0f);
      EXPECT_EQ(shown, 0) << "frame " << k << " after the reveal restarted shows the old trail at " << shown
                          << " pixels";
    }
  }
}

// A flat, faint picture (premultiplied grey at alpha kFaint).
std::vector<uint8_t> faintPicture(uint32_t w, uint32_t h) {
  std::vector<uint8_t> px(size_t(w) * h * 4, kFaint / 2);
  for (size_t i = 3; i < px.size(); i += 4) px[i] = kFaint;
  return px;
}

double meanAlpha(const std::vector<uint8_t>& rgba) {
  double sum = 0.0;
  for (size_t i = 3; i < rgba.size(); i += 4) sum += rgba[i];
  return sum / double(rgba.size() / 4);
}

TEST_F(StageRestart, ANewInputSizeStartsTheStabiliserWithoutItsClearedHistory) {
  // Under "Person" the stabiliser steadies the input's alpha; a faint
  // picture blended with the cleared targets of a new size would come out
  // fainter still. The frame after the new size must look like the first
  // frame of a new instance at that size.
  auto firstFrameAt = [&](host::HostSession& s, uint32_t w, uint32_t h, double time) {
    host::InputTexture input;
    input.upload(w, h, faintPicture(w, h));
    EXPECT_EQ(s.process(&input, time), FF_SUCCESS);
    EXPECT_TRUE(s.violations().empty()) << s.violationText();
    return meanAlpha(s.output().read());
  };
  host::HostSession resized(lib_), fresh(lib_);
  ASSERT_TRUE(resized.open(320, 180)) << "instantiation failed";
  ASSERT_TRUE(fresh.open(480, 270)) << "instantiation failed";
  for (host::HostSession* s : {&resized, &fresh}) {
    ASSERT_EQ(lib_.setParameter(s->instance(), kSparks, 0.0f), FF_SUCCESS);
    ASSERT_EQ(lib_.setParameter(s->instance(), kScope, 1.0f), FF_SUCCESS);
  }
  for (int n = 0; n < 4; ++n) firstFrameAt(resized, 320, 180, 1.0 + n / 30.0);
  ASSERT_EQ(resized.resize(480, 270), FF_SUCCESS);
  const double afterResize = firstFrameAt(resized, 480, 270, 1.0 + 4 / 30.0);
  const double newInstance = firstFrameAt(fresh, 480, 270, 1.0 + 4 / 30.0);
  EXPECT_GT(newInstance, 0.8 * kFaint) << "the faint picture's alpha should show through the effect";
  EXPECT_NEAR(afterResize, newInstance, 0.05 * newInstance)
      << "the first frame at a new size: mean alpha " << afterResize << " against " << newInstance
      << " from a new instance";
}

}  // namespace
