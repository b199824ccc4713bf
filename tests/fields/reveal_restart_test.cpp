// The motion reveal shows the effect only where the picture moved lately. When
// "Motion_Mode" is switched off and on again, a trail from before the switch
// is of a picture that has moved on: the reveal starts again from an empty
// history and shows no trace of where the figure was. Through plugMain, on the
// built plugin: a square walks across the left of the picture and leaves a
// trail, the mode goes off, the square moves to the right and stands, the
// mode comes back on; the left must show the plain picture again.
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

class RevealRestart : public testenv::PluginFixture {};

TEST_F(RevealRestart, AnOldTrailNeverShowsWhenTheRevealIsSwitchedOnAgain) {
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

}  // namespace
