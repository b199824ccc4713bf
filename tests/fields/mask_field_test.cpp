// The mask field's passes, each on its own on small fixtures: the mask taps
// and their modes, the two blurs, the mask stabiliser, and the input
// stabiliser that runs before them all; and the per-frame rates the frame
// driver hands to the temporal passes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pass_kit/frame_math.h"
#include "sdk/gl.h"
#include "shader_texts.h"
#include "tests/fields/field_reference.h"
#include "tests/support/gl_test_env.h"
#include "tests/support/tolerances.h"

namespace fieldtest {
namespace {

// Field targets are GL_RGBA16F, stabilised pictures GL_RGBA8; the reasons for
// both tolerances are in tests/support/tolerances.h.
constexpr float kFieldTol = tolerance::kRGBA16F;
constexpr float kByteStep = tolerance::kRGBA8;

std::string text(const vec4& v) {
  return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ", " +
         std::to_string(v.w) + ")";
}

vec4 grey(float straight, float alpha = 1.0f) { return {straight * alpha, straight * alpha, straight * alpha, alpha}; }

class MaskFieldPasses : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_GL(); }
};

// ---- mask pass ---------------------------------------------------------------

struct MaskCase {
  const char* name;
  float maskMode;
  float lumaKey;
  vec4 taps[4];    // premultiplied input at the four quadrant centres of one field texel
  float coverage;  // r the mask pass must give
};

const MaskCase kMaskCases[] = {
    {"alpha: opaque is covered", 0, 0.5f, {grey(0.3f), grey(0.9f), grey(0.1f), grey(0.6f)}, 1.0f},
    {"alpha: the mean of the four quadrants", 0, 0.5f, {grey(0.8f, 0.0f), grey(0.8f, 0.25f), grey(0.8f, 0.5f), grey(0.8f)}, 0.4375f},
    {"luma key: luminance 0.46 is out", 1, 0.5f, {grey(0.46f), grey(0.46f), grey(0.46f), grey(0.46f)}, 0.0f},
    {"luma key: luminance 0.54 is in", 1, 0.5f, {grey(0.54f), grey(0.54f), grey(0.54f), grey(0.54f)}, 1.0f},
    {"luma key: the key itself is half in", 1, 0.5f, {grey(0.5f), grey(0.5f), grey(0.5f), grey(0.5f)}, 0.5f},
    {"luma key: keyed on straight colour", 1, 0.5f, {grey(0.6f, 0.3f), grey(0.6f, 0.3f), grey(0.6f, 0.3f), grey(0.6f, 0.3f)}, 1.0f},
    {"luma key: half the quadrants in", 1, 0.5f, {grey(0.7f), grey(0.2f), grey(0.2f), grey(0.7f)}, 0.5f},
    {"luma key: transparent bright colour is out", 1, 0.5f, {{1, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}}, 0.0f},
    {"luma key: white at alpha 5e-5 is out", 1, 0.5f, {grey(1.0f, 5e-5f), grey(1.0f, 5e-5f), grey(1.0f, 5e-5f), grey(1.0f, 5e-5f)}, 0.0f},
    {"luma key 0: opaque black is half in", 1, 0.0f, {grey(0.0f), grey(0.0f), grey(0.0f), grey(0.0f)}, 0.5f},
    {"luma key 0: transparent is still out", 1, 0.0f, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 0.0f},
    {"full frame: transparent is covered", 2, 0.5f, {{0, 0, 0, 0}, grey(0.2f, 0.5f), {0, 0, 0, 0}, grey(0.9f)}, 1.0f},
};

TEST_F(MaskFieldPasses, MaskTapsAndModes) {
  PassRig rig(shader_text::mask);
  ASSERT_TRUE(rig.ok());
  // One field texel over a 2 x 2 input: each quadrant centre is one input texel's centre.
  ffglex::FFGLFBO& out = rig.target(1, 1, GL_RGBA16F);
  for (const MaskCase& c : kMaskCases) {
    SCOPED_TRACE(c.name);
    Image input(2, 2);
    input.at(0, 0) = c.taps[0];
    input.at(1, 0) = c.taps[1];
    input.at(0, 1) = c.taps[2];
    input.at(1, 1) = c.taps[3];
    const Image got = rig.run(out, {{"inputTexture", rig.upload(input)}}, [&](ffglex::FFGLShader& p) {
      p.Set("maxUV", 1.0f, 1.0f);
      p.Set("fieldTexel", 1.0f, 1.0f);
      p.Set("maskMode", c.maskMode);
      p.Set("lumaKey", c.lumaKey);
    });
    float luminance = 0.0f;  // mean luminance times alpha, whatever the mode
    for (const vec4& t : c.taps) luminance += t.w > 1e-4f ? luma(t.rgb()) : 0.0f;
    const vec4 v = got.at(0, 0);
    EXPECT_NEAR(v.x, c.coverage, kFieldTol) << text(v);
    EXPECT_NEAR(v.y, 0.0f, kFieldTol) << "g is the blur's";
    EXPECT_NEAR(v.z, 0.0f, kFieldTol) << "b is the blur's";
    EXPECT_NEAR(v.w, luminance / 4.0f, kFieldTol) << text(v);
  }
}

// A picture in the corner of a larger input texture, twice the field's size
// so every tap is a texel centre, padded with opaque white that must never show.
TEST_F(MaskFieldPasses, MaskReadsOnlyThePicturePart) {
  PassRig rig(shader_text::mask);
  ASSERT_TRUE(rig.ok());
  const int fw = 12, fh = 5;
  Image input(32, 16, vec4(1.0f));
  for (int y = 0; y < 2 * fh; ++y)
    for (int x = 0; x < 2 * fw; ++x) {
      const float a = float((x * 7 + y * 3) % 5) / 4.0f;
      input.at(x, y) = vec4(0.1f + 0.03f * float(x), 0.9f - 0.07f * float(y), 0.5f, 1.0f) * a;
    }
  const vec2 maxUV(float(2 * fw) / 32.0f, float(2 * fh) / 16.0f);
  const GLuint tex = rig.upload(input);
  ffglex::FFGLFBO& out = rig.target(fw, fh, GL_RGBA16F);
  for (float mode : {0.0f, 1.0f, 2.0f}) {
    SCOPED_TRACE("maskMode " + std::to_string(mode));
    const Image got = rig.run(out, {{"inputTexture", tex}}, [&](ffglex::FFGLShader& p) {
      p.Set("maxUV", maxUV.x, maxUV.y);
      p.Set("fieldTexel", 1.0f / float(fw), 1.0f / float(fh));
      p.Set("maskMode", mode);
      p.Set("lumaKey", 0.45f);
    });
    MaskUniforms u;
    u.maxUV = maxUV;
    u.maskMode = mode;
    u.lumaKey = 0.45f;
    int x = 0, y = 0;
    EXPECT_LE(maxDifference(got, maskPass(input, fw, fh, u), -1, &x, &y), kFieldTol) << "at " << x << ", " << y;
  }
}

// ---- blur ----------------------------------------------------------------------

struct BlurRig {
  PassRig rig{shader_text::mask_blur};
  ffglex::FFGLFBO* maskTarget = nullptr;
  ffglex::FFGLFBO* blurTarget = nullptr;
  Image horizontal, vertical;

  // Both runs as the frame driver chains them: mask -> blur target -> mask.
  void run(const Image& field) {
    maskTarget = &rig.target(field.width, field.height, GL_RGBA16F);
    blurTarget = &rig.target(field.width, field.height, GL_RGBA16F);
    const float tx = 1.0f / float(field.width), ty = 1.0f / float(field.height);
    horizontal = rig.run(*blurTarget, {{"src", rig.upload(field)}}, [&](ffglex::FFGLShader& p) {
      p.Set("dir", tx, 0.0f);
      p.Set("passIndex", 0.0f);
    });
    vertical = rig.run(*maskTarget, {{"src", blurTarget->GetTextureID()}}, [&](ffglex::FFGLShader& p) {
      p.Set("dir", 0.0f, ty);
      p.Set("passIndex", 1.0f);
    });
  }
};

// Normalised weight of tap i of a Gaussian of standard deviation sigma whose
// taps lie `spacing` texels apart, `reach` taps to each side.
float gaussianTap(int i, float sigma, int spacing, int reach) {
  auto w = [&](int k) {
    const float d = float(k * spacing);
    return std::exp(-d * d / (2.0f * sigma * sigma));
  };
  float sum = 0.0f;
  for (int k = -reach; k <= reach; ++k) sum += w(k);
  return std::abs(i) <= reach ? w(i) / sum : 0.0f;
}

TEST_F(MaskFieldPasses, OneBrightTexelSpreadsAsTheTwoGaussians) {
  const int w = 64, h = 56, cx = 31, cy = 27;
  Image field(w, h);
  field.at(cx, cy) = vec4(1.0f, 0.0f, 0.0f, 0.0f);
  field.at(5, 50).w = 0.75f;  // a passes through untouched
  BlurRig blur;
  ASSERT_TRUE(blur.rig.ok());
  blur.run(field);

  const Image& got = blur.vertical;
  const float peakSmall = gaussianTap(0, 2.0f, 1, 4) * gaussianTap(0, 2.0f, 1, 4);
  const float peakLarge = gaussianTap(0, 12.0f, 3, 7) * gaussianTap(0, 12.0f, 3, 7);
  // Two truncating half-float stores, each within 2^-11 of the value (relative):
  // 2^-9 of the peak bounds both with room for the float sums.
  const float tolSmall = peakSmall / 512.0f, tolLarge = peakLarge / 512.0f;
  float sumSmall = 0.0f, sumLarge = 0.0f;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int dx = x - cx, dy = y - cy;
      const vec4 v = got.at(x, y);
      // Small: sigma 2 texels, 9 taps per axis.
      const float small = gaussianTap(dx, 2.0f, 1, 4) * gaussianTap(dy, 2.0f, 1, 4);
      // Large: sigma 12 texels, 15 taps 3 texels apart, so only every third texel.
      const float large = dx % 3 == 0 && dy % 3 == 0 ? gaussianTap(dx / 3, 12.0f, 3, 7) * gaussianTap(dy / 3, 12.0f, 3, 7) : 0.0f;
      ASSERT_NEAR(v.y, small, tolSmall) << "small blur at offset " << dx << ", " << dy;
      ASSERT_NEAR(v.z, large, tolLarge) << "large blur at offset " << dx << ", " << dy;
      // r and a went through two half-float stores.
      ASSERT_NEAR(v.x, field.at(x, y).x, 2 * kFieldTol) << "r passes through at " << x << ", " << y;
      ASSERT_NEAR(v.w, field.at(x, y).w, 2 * kFieldTol) << "a passes through at " << x << ", " << y;
      sumSmall += v.y;
      sumLarge += v.z;
    }
  // Nothing reaches an edge, so both blurs keep the texel's whole weight; each
  // of the ~100 (small) and ~225 (large) stored values is off by at most 2^-9 of its peak.
  EXPECT_NEAR(sumSmall, 1.0f, 100 * tolSmall);
  EXPECT_NEAR(sumLarge, 1.0f, 225 * tolLarge);
}

TEST_F(MaskFieldPasses, BlurRepeatsTheEdgeAndFollowsTheModel) {
  const int w = 40, h = 24;
  Image field(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float inside = (x - 12) * (x - 12) + (y - 9) * (y - 9) < 64 ? 1.0f : 0.0f;
      field.at(x, y) = vec4(x < 3 || y > 20 ? 1.0f : inside, 0.0f, 0.0f, 0.02f * float(x % 7));
    }
  BlurRig blur;
  ASSERT_TRUE(blur.rig.ok());
  blur.run(field);
  int x = 0, y = 0;
  const Image horizontal = blurPass(field, vec2(1.0f / w, 0.0f), 0.0f);
  EXPECT_LE(maxDifference(blur.horizontal, horizontal, -1, &x, &y), kFieldTol) << "horizontal at " << x << ", " << y;
  // The vertical run reads what the horizontal one stored.
  const Image vertical = blurPass(blur.horizontal, vec2(0.0f, 1.0f / h), 1.0f);
  EXPECT_LE(maxDifference(blur.vertical, vertical, -1, &x, &y), kFieldTol) << "vertical at " << x << ", " << y;
}

// ---- mask stabiliser -----------------------------------------------------------

struct StabCase {
  const char* name;
  vec4 cur, prev;
  float amin, warm;
  vec4 expected;
};

vec4 blend(vec4 prev, vec4 cur, float share) { return prev + (cur - prev) * share; }

const vec4 kCur(0.30f, 0.62f, 0.10f, 0.90f);
const vec4 kNear(0.32f, 0.60f, 0.13f, 0.88f);  // every channel within 0.06 of kCur

const StabCase kMaskStabCases[] = {
    {"amin 1 copies", kCur, vec4(0.0f, 1.0f, 0.9f, 0.2f), 1.0f, 1.0f, kCur},
    {"warm-up copies", kCur, kNear, 0.1f, 0.0f, kCur},
    {"a flicker takes amin of the new value", kCur, kNear, 0.28f, 1.0f, blend(kNear, kCur, 0.28f)},
    {"Edge_Smooth 1 at 60 fps keeps 90 %", kCur, kNear, 0.1f, 1.0f, blend(kNear, kCur, 0.1f)},
    {"a jump of 0.35 or more is taken at once", vec4(1.0f, 0.0f, 0.70f, 0.35f), vec4(0.0f, 1.0f, 0.35f, 0.0f), 0.1f,
     1.0f, vec4(1.0f, 0.0f, 0.70f, 0.35f)},
    {"a subject that enters", vec4(1.0f, 1.0f, 1.0f, 0.6f), vec4(0.0f, 0.0f, 0.0f, 0.6f), 0.28f, 1.0f,
     vec4(1.0f, 1.0f, 1.0f, 0.6f)},
};

TEST_F(MaskFieldPasses, MaskStabiliserBlendsPerChannel) {
  PassRig rig(shader_text::mask_stab);
  ASSERT_TRUE(rig.ok());
  ffglex::FFGLFBO& out = rig.target(1, 1, GL_RGBA16F);
  for (const StabCase& c : kMaskStabCases) {
    SCOPED_TRACE(c.name);
    const Image cur(1, 1, c.cur), prev(1, 1, c.prev);
    const Image got = rig.run(out, {{"curTex", rig.upload(cur)}, {"prevTex", rig.upload(prev)}},
                              [&](ffglex::FFGLShader& p) {
                                p.Set("amin", c.amin);
                                p.Set("warm", c.warm);
                              });
    const vec4 v = got.at(0, 0);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(channel(v, k), channel(c.expected, k), kFieldTol) << "channel " << k;
  }
}

TEST_F(MaskFieldPasses, MaskStabiliserFollowsTheModelBetweenTheEdges) {
  // Changes from 0 to 0.5 across the field: the share rises from amin to 1
  // between a change of 0.06 and 0.35, channel by channel.
  const int w = 51;
  Image cur(w, 2), prev(w, 2);
  for (int x = 0; x < w; ++x) {
    const float d = 0.01f * float(x);
    prev.at(x, 0) = vec4(0.2f, 0.8f, 0.5f, 0.1f);
    cur.at(x, 0) = vec4(0.2f + d, 0.8f - d, 0.5f + 0.5f * d, 0.1f + 0.25f * d);
    prev.at(x, 1) = cur.at(x, 0);
    cur.at(x, 1) = prev.at(x, 0);
  }
  PassRig rig(shader_text::mask_stab);
  ASSERT_TRUE(rig.ok());
  ffglex::FFGLFBO& out = rig.target(w, 2, GL_RGBA16F);
  const Image got = rig.run(out, {{"curTex", rig.upload(cur)}, {"prevTex", rig.upload(prev)}},
                            [&](ffglex::FFGLShader& p) {
                              p.Set("amin", 0.2f);
                              p.Set("warm", 1.0f);
                            });
  int x = 0, y = 0;
  EXPECT_LE(maxDifference(got, maskStabPass(cur, prev, 0.2f, 1.0f), -1, &x, &y), kFieldTol) << "at " << x << ", " << y;
}

// ---- input stabiliser ------------------------------------------------------------

const vec4 kOrange(0.5f, 0.25f, 0.0f, 0.5f);  // straight (1, 0.5, 0)
const vec4 kGreyish(0.12f, 0.48f, 0.24f, 0.6f);  // straight (0.2, 0.8, 0.4)

const StabCase kInputStabCases[] = {
    {"amin 1 reproduces the input", kOrange, kGreyish, 1.0f, 1.0f, kOrange},
    {"warm-up reproduces the input", kOrange, kGreyish, 0.1f, 0.0f, kOrange},
    {"only alpha is smoothed", kOrange, kGreyish, 0.28f, 1.0f, vec4(1.0f, 0.5f, 0.0f, 1.0f) * (0.6f - 0.1f * 0.28f)},
    {"a jump of 0.45 is taken at once", vec4(1.0f, 0.5f, 0.0f, 1.0f), kGreyish * (0.55f / 0.6f), 0.1f, 1.0f,
     vec4(1.0f, 0.5f, 0.0f, 1.0f)},
    {"a vanishing pixel keeps the last colour", vec4(0.0f, 0.0f, 0.02f, 0.02f), kGreyish * (0.1f / 0.6f), 0.1f, 1.0f,
     vec4(0.2f, 0.8f, 0.4f, 1.0f) * (0.1f - 0.08f * 0.1f)},
    {"a faint pixel keeps its own colour", vec4(0.0f, 0.0f, 0.03f, 0.03f), kGreyish * (0.1f / 0.6f), 0.1f, 1.0f,
     vec4(0.0f, 0.0f, 1.0f, 1.0f) * (0.1f - 0.07f * 0.1f)},
    {"amin 1 at alpha 0.02: last colour at the current alpha", vec4(0.0f, 0.0f, 0.02f, 0.02f), kGreyish, 1.0f, 1.0f,
     vec4(0.2f, 0.8f, 0.4f, 1.0f) * 0.02f},
    {"nothing to take the colour from: black", vec4(0.0f, 0.0f, 0.02f, 0.02f), vec4(0.5f, 0.5f, 0.5f, 0.0005f), 1.0f,
     1.0f, vec4(0.0f, 0.0f, 0.0f, 0.02f)},
};

TEST_F(MaskFieldPasses, InputStabiliserSmoothsAlphaOnly) {
  PassRig rig(shader_text::input_stab);
  ASSERT_TRUE(rig.ok());
  ffglex::FFGLFBO& out = rig.target(1, 1, GL_RGBA8);
  for (const StabCase& c : kInputStabCases) {
    SCOPED_TRACE(c.name);
    const Image cur(1, 1, c.cur), prev(1, 1, c.prev);
    const Image got = rig.run(out, {{"inputTexture", rig.upload(cur)}, {"prevTex", rig.upload(prev)}},
                              [&](ffglex::FFGLShader& p) {
                                p.Set("amin", c.amin);
                                p.Set("warm", c.warm);
                              });
    const vec4 v = got.at(0, 0);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(channel(v, k), channel(c.expected, k), kByteStep) << "channel " << k;
    EXPECT_LE(maxDifference(got, inputStabPass(cur, prev, c.amin, c.warm)), kByteStep) << "against the model";
  }
}

// ---- rates per frame -------------------------------------------------------------

struct RateCase {
  const char* name;
  float value;  // the parameter
  float fps;
  bool smoothing;  // amin = 1 - (0.9 value)^(60 dt); else decay = value^(60 dt)
  float expected;
};

const RateCase kRates[] = {
    {"Edge_Smooth 1 at 60 fps", 1.0f, 60.0f, true, 0.1f},
    {"Edge_Smooth 0.8 at 60 fps", 0.8f, 60.0f, true, 0.28f},
    {"Edge_Smooth 0.8 at 30 fps", 0.8f, 30.0f, true, 1.0f - 0.72f * 0.72f},
    {"Motion_Decay 0.92 at 60 fps", 0.92f, 60.0f, false, 0.92f},
    {"Motion_Decay 0.92 at 30 fps", 0.92f, 30.0f, false, 0.8464f},
    {"Motion_Decay 0.92 at 120 fps", 0.92f, 120.0f, false, std::sqrt(0.92f)},  // half a 60th each frame
};

TEST(FieldRates, PerFrameSharesFollowTheFrameTime) {
  for (const RateCase& c : kRates) {
    SCOPED_TRACE(c.name);
    const float dt = 1.0f / c.fps;
    const float got = c.smoothing ? 1.0f - fxframe::perFrameRate(0.9f * c.value, dt) : fxframe::perFrameRate(c.value, dt);
    // Single-precision pow of a value near 1: a few ulps.
    EXPECT_NEAR(got, c.expected, 1e-6f);
  }
  // The share left after one second does not depend on the frame rate.
  for (float fps : {24.0f, 30.0f, 50.0f, 60.0f, 144.0f}) {
    float left = 1.0f;
    for (int i = 0; i < int(fps); ++i) left *= fxframe::perFrameRate(0.72f, 1.0f / fps);
    EXPECT_NEAR(left, std::pow(0.72f, 60.0f), 1e-3f * std::pow(0.72f, 60.0f)) << fps << " fps";
  }
}

}  // namespace
}  // namespace fieldtest
