// The motion field and the motion-reveal history, each pass on its own on
// small fixtures: thresholds, the trail's decay and spread, warm-up, and the
// reveal's neighbourhood count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/gl.h"
#include "shader_texts.h"
#include "tests/fields/field_reference.h"
#include "tests/support/gl_test_env.h"
#include "tests/support/tolerances.h"

namespace fieldtest {
namespace {

// The motion field is GL_RGBA16F, the reveal history GL_RGBA8; the reasons
// for both tolerances are in tests/support/tolerances.h.
constexpr float kFieldTol = tolerance::kRGBA16F;
constexpr float kByteStep = tolerance::kRGBA8;

vec4 grey(float v) { return {v, v, v, 1.0f}; }

class MotionPasses : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_GL(); }
};

// ---- motion field ----------------------------------------------------------------

struct MotionRun {
  PassRig rig{shader_text::motion};
  Image operator()(const Image& input, const Image& prev, const MotionUniforms& u) {
    ffglex::FFGLFBO& out = rig.target(prev.width, prev.height, GL_RGBA16F);
    return rig.run(out, {{"inputTexture", rig.upload(input)}, {"prevTex", rig.upload(prev)}},
                   [&](ffglex::FFGLShader& p) {
                     p.Set("maxUV", u.maxUV.x, u.maxUV.y);
                     p.Set("fieldTexel", 1.0f / float(prev.width), 1.0f / float(prev.height));
                     p.Set("sens", u.sens);
                     p.Set("decay", u.decay);
                     p.Set("warm", u.warm);
                   });
  }
};

struct ThresholdCase {
  float sens;
  float change;  // of the luminance since last frame
  float raw;     // the raw motion it must give
};

const ThresholdCase kThresholds[] = {
    {1.0f, 0.012f, 0.0f},  // sens 1 starts to count at 0.012
    {1.0f, 0.05f, 1.0f},   // and counts fully from 0.05
    {1.0f, -0.05f, 1.0f},  // darker counts as well as brighter
    {1.0f, 0.006f, 0.0f},
    {0.0f, 0.14f, 0.0f},   // sens 0 starts at 0.14
    {0.0f, 0.37f, 1.0f},   // and counts fully from 0.37
    {0.0f, 0.05f, 0.0f},   // what sens 1 counts fully, sens 0 ignores
    {0.0f, -0.4f, 1.0f},
};

TEST_F(MotionPasses, RawMotionThresholdsFollowTheSensitivity) {
  MotionRun run;
  ASSERT_TRUE(run.rig.ok());
  for (const ThresholdCase& c : kThresholds) {
    SCOPED_TRACE("sens " + std::to_string(c.sens) + ", change " + std::to_string(c.change));
    const float before = 0.45f;
    const Image input(2, 2, grey(before + c.change));
    const Image prev(1, 1, vec4(0.0f, 0.0f, before, 1.0f));  // no trail yet
    MotionUniforms u;
    u.sens = c.sens;
    const vec4 v = run(input, prev, u).at(0, 0);
    EXPECT_NEAR(v.y, c.raw, kFieldTol) << "raw";
    EXPECT_NEAR(v.x, c.raw, kFieldTol) << "the trail starts at the raw motion";
    EXPECT_NEAR(v.z, before + c.change, kFieldTol) << "the luminance the next frame compares with";
    EXPECT_NEAR(v.w, 1.0f, kFieldTol);
  }
}

TEST_F(MotionPasses, BetweenTheThresholdsRawMotionFollowsTheModel) {
  // Changes from -0.4 to 0.4 along x, three sensitivities along y (one draw each).
  const int w = 81;
  Image input(2 * w, 2), prev(w, 1);
  for (int x = 0; x < w; ++x) {
    const float change = 0.01f * float(x - 40);
    prev.at(x, 0) = vec4(0.0f, 0.0f, 0.5f, 1.0f);
    for (int k = 0; k < 4; ++k) input.at(2 * x + (k & 1), k / 2) = grey(0.5f + change);
  }
  MotionRun run;
  ASSERT_TRUE(run.rig.ok());
  for (float sens : {0.0f, 0.5f, 1.0f}) {
    MotionUniforms u;
    u.sens = sens;
    u.decay = 0.0f;  // no trail: r and g both the raw motion
    int x = 0;
    EXPECT_LE(maxDifference(run(input, prev, u), motionPass(input, prev, w, 1, u), -1, &x), kFieldTol)
        << "sens " << sens << " at change " << 0.01f * float(x - 40);
  }
}

TEST_F(MotionPasses, TheTrailDecaysAndSpreadsOverAStillPicture) {
  // A still picture (the luminance equals last frame's) with one trail texel.
  const int n = 11, c = 5;
  Image input(2 * n, 2 * n, grey(0.3f)), prev(n, n, vec4(0.0f, 0.0f, 0.3f, 1.0f));
  prev.at(c, c).x = 1.0f;
  MotionRun run;
  ASSERT_TRUE(run.rig.ok());
  for (float decay : {0.92f, 0.8464f}) {  // "Motion_Decay" 0.92 at 60 and at 30 frames per second
    SCOPED_TRACE("decay " + std::to_string(decay));
    MotionUniforms u;
    u.decay = decay;
    const Image got = run(input, prev, u);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const int d = std::abs(x - c) + std::abs(y - c);
        // Half its own value and half the mean of its four neighbours, times decay.
        const float expected = d == 0 ? 0.5f * decay : d == 1 ? 0.5f * 0.25f * decay : 0.0f;
        ASSERT_NEAR(got.at(x, y).x, expected, kFieldTol) << "trail at " << x << ", " << y;
        ASSERT_NEAR(got.at(x, y).y, 0.0f, kFieldTol) << "a still picture has no raw motion";
      }
  }
}

TEST_F(MotionPasses, NoRawMotionDuringWarmUp) {
  // An empty history against a bright picture: everything looks changed.
  const int n = 6;
  Image input(2 * n, 2 * n, grey(0.9f)), prev(n, n);
  prev.at(2, 3).x = 0.6f;
  MotionRun run;
  ASSERT_TRUE(run.rig.ok());
  MotionUniforms u;
  u.sens = 1.0f;
  u.warm = 0.0f;
  const Image got = run(input, prev, u);
  for (const vec4& v : got.px) EXPECT_NEAR(v.y, 0.0f, kFieldTol) << "raw motion while warming up";
  EXPECT_NEAR(got.at(2, 3).x, 0.5f * 0.6f * u.decay, kFieldTol) << "the trail still fades";
  u.warm = 1.0f;
  const Image warm = run(input, prev, u);
  EXPECT_NEAR(warm.at(0, 0).y, 1.0f, kFieldTol) << "the same change counts once warm";
}

TEST_F(MotionPasses, MotionFieldReadsOnlyThePicturePartAndFollowsTheModel) {
  // A picture twice the field's size in the corner of a larger, white-padded
  // input, and a history with a trail and luminances to compare with.
  const int fw = 10, fh = 6;
  Image input(32, 16, vec4(1.0f));
  for (int y = 0; y < 2 * fh; ++y)
    for (int x = 0; x < 2 * fw; ++x) {
      const float a = (x + y) % 4 == 0 ? 0.5f : 1.0f;  // premultiplied: luminance without division
      input.at(x, y) = vec4(0.05f * float(x), 0.6f - 0.04f * float(y), 0.3f, 1.0f) * a;
    }
  Image prev(fw, fh);
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < fw; ++x)
      prev.at(x, y) = vec4(float((x * 3 + y) % 5) / 4.0f, 0.0f, 0.1f + 0.05f * float(x + y), 1.0f);
  MotionRun run;
  ASSERT_TRUE(run.rig.ok());
  MotionUniforms u;
  u.maxUV = vec2(float(2 * fw) / 32.0f, float(2 * fh) / 16.0f);
  u.sens = 0.7f;
  u.decay = 0.9f;
  int x = 0, y = 0;
  EXPECT_LE(maxDifference(run(input, prev, u), motionPass(input, prev, fw, fh, u), -1, &x, &y), kFieldTol)
      << "at " << x << ", " << y;
}

// ---- reveal history --------------------------------------------------------------

struct RevealRun {
  PassRig rig{shader_text::reveal};
  Image operator()(const Image& cur, const Image& prev, const Image& hist, const RevealUniforms& u) {
    ffglex::FFGLFBO& out = rig.target(cur.width, cur.height, GL_RGBA8);
    return rig.run(out, {{"curTex", rig.upload(cur)}, {"prevTex", rig.upload(prev)}, {"histTex", rig.upload(hist)}},
                   [&](ffglex::FFGLShader& p) {
                     p.Set("texel", 1.0f / float(cur.width), 1.0f / float(cur.height));
                     p.Set("thr", u.thr);
                     p.Set("decay", u.decay);
                     p.Set("warm", u.warm);
                   });
  }
};

// A 16 x 16 still picture in which an area of size x size pixels changed
// (a brightness jump of 0.3, or what `changed` makes of each pixel).
struct Change {
  Image prev, cur;
  Change(int size, vec4 (*changed)(vec4) = [](vec4 p) { return p + vec4(0.3f, 0.3f, 0.3f, 0.0f); })
      : prev(16, 16, vec4(0.2f, 0.25f, 0.3f, 1.0f)), cur(prev) {
    for (int y = 5; y < 5 + size; ++y)
      for (int x = 6; x < 6 + size; ++x) cur.at(x, y) = changed(prev.at(x, y));
  }
};

TEST_F(MotionPasses, RevealIgnoresASingleChangedPixel) {
  const Change change(1);
  RevealRun run;
  ASSERT_TRUE(run.rig.ok());
  const Image got = run(change.cur, change.prev, Image(16, 16), RevealUniforms{});
  for (const vec4& v : got.px) {
    ASSERT_NEAR(v.x, 0.0f, kByteStep) << "a count of 1 of 9 reveals nothing";
    ASSERT_NEAR(v.y, 0.0f, kByteStep);
  }
}

TEST_F(MotionPasses, RevealShowsTheInsideOfAChangedArea) {
  RevealRun run;
  ASSERT_TRUE(run.rig.ok());
  for (int size : {3, 4, 6}) {
    SCOPED_TRACE("area " + std::to_string(size) + " x " + std::to_string(size));
    const Change change(size);
    const RevealUniforms u;
    const Image got = run(change.cur, change.prev, Image(16, 16), u);
    // Inside: every pixel whose whole 3 x 3 neighbourhood changed.
    for (int y = 6; y < 4 + size; ++y)
      for (int x = 7; x < 5 + size; ++x) EXPECT_NEAR(got.at(x, y).y, 1.0f, kByteStep) << "inside at " << x << ", " << y;
    for (int x = 0; x < 16; ++x) EXPECT_NEAR(got.at(x, 0).x, 0.0f, kByteStep) << "far away at " << x << ", 0";
    int x = 0, y = 0;
    EXPECT_LE(maxDifference(got, revealPass(change.cur, change.prev, Image(16, 16), u), -1, &x, &y), kByteStep)
        << "at " << x << ", " << y;
  }
}

struct RevealChangeCase {
  const char* name;
  vec4 (*changed)(vec4);
  bool counts;
};

const RevealChangeCase kRevealChanges[] = {
    {"brightness up 0.3", [](vec4 p) { return p + vec4(0.3f, 0.3f, 0.3f, 0.0f); }, true},
    {"brightness down 0.1", [](vec4 p) { return p - vec4(0.1f, 0.1f, 0.1f, 0.0f); }, true},
    {"brightness up 0.05", [](vec4 p) { return p + vec4(0.05f, 0.05f, 0.05f, 0.0f); }, false},
    {"alpha down 0.2 at the same colour", [](vec4 p) { return vec4(p.x, p.y, p.z, 0.8f); }, true},
    {"alpha down 0.1 (0.08 after the 0.8 factor)", [](vec4 p) { return vec4(p.x, p.y, p.z, 0.9f); }, false},
    {"red and blue swapped: luminance moves by 0.0185", [](vec4 p) { return vec4(p.z, p.y, p.x, p.w); }, false},
};

TEST_F(MotionPasses, RevealCountsBrightnessAndAlphaChanges) {
  RevealRun run;
  ASSERT_TRUE(run.rig.ok());
  RevealUniforms u;
  u.thr = 0.085f;  // "Motion_Sens" 0.5
  for (const RevealChangeCase& c : kRevealChanges) {
    SCOPED_TRACE(c.name);
    const Change change(5, c.changed);
    const Image got = run(change.cur, change.prev, Image(16, 16), u);
    EXPECT_NEAR(got.at(8, 7).y, c.counts ? 1.0f : 0.0f, kByteStep) << "raw motion at the area's centre";
  }
}

TEST_F(MotionPasses, RevealTrailFadesAndSoftens) {
  const Change still(0);
  Image hist(16, 16, vec4(0.0f, 0.0f, 0.0f, 1.0f));
  hist.at(8, 8).x = 1.0f;
  RevealRun run;
  ASSERT_TRUE(run.rig.ok());
  for (float warm : {1.0f, 0.0f}) {
    SCOPED_TRACE("warm " + std::to_string(warm));
    RevealUniforms u;
    u.decay = 0.92f;
    u.warm = warm;
    const Image got = run(still.cur, still.prev, hist, u);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const int dx = std::abs(x - 8), dy = std::abs(y - 8);
        // Half its own trail and an eighth of each neighbour two pixels away, times decay.
        const float expected = dx + dy == 0 ? 0.5f * 0.92f : (dx == 2 && dy == 0) || (dx == 0 && dy == 2) ? 0.125f * 0.92f : 0.0f;
        ASSERT_NEAR(got.at(x, y).x, expected, kByteStep) << "at " << x << ", " << y;
      }
  }
  // While warming up a changed area reveals nothing new; the old trail goes on fading.
  const Change change(5);
  RevealUniforms cold;
  cold.warm = 0.0f;
  const Image got = run(change.cur, change.prev, hist, cold);
  EXPECT_NEAR(got.at(8, 7).y, 0.0f, kByteStep);
  EXPECT_NEAR(got.at(8, 8).x, 0.5f * cold.decay, kByteStep);
}

}  // namespace
}  // namespace fieldtest
