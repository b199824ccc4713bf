// The per-frame settings record: every threshold the frame driver applies to
// the framework parameters, as tables.
#include <gtest/gtest.h>

#include <cmath>

#include "pass_kit/frame_settings.h"

namespace {

using fxframe::Config;
using fxframe::FrameSettings;
using fxframe::ParamValues;

// The three Config flags are positional: motion fields, motion reveal and generic inertia, as the
// tests below use them. The default step of 1/60 s makes a per-frame rate equal to its parameter,
// so a test of rates passes another step.
FrameSettings settingsFor(const ParamValues& p, const Config& c = Config{true, true, true}, int w = 1920,
                          int h = 1080, float dtPrevious = 1.0f / 60.0f) {
  // The same w and h go into the viewport and the size pair after it, so the two cannot disagree
  // in a test.
  return fxframe::frameSettings(p, c, fxpass::Viewport{0, 0, w, h}, uint32_t(w), uint32_t(h), 1.0f, 1.0f,
                                dtPrevious);
}

// Sets five fields and leaves the others as ParamValues initialises them; a test that turns on
// another field sets it itself. The expected rates further down are worked out from these numbers,
// so changing one here changes them too.
ParamValues defaults() {
  ParamValues p;
  p.motionSens = 0.6f;
  p.motionDecay = 0.92f;
  p.edgeSmooth = 0.8f;
  p.inertia = 1.0f;
  p.lumaKey = 0.12f;
  return p;
}

// With the scope off the mask mode is 2 and the source is ignored; with it on the mode is the
// source's own number, 0 or 1.
TEST(FrameSettings, ScopeAndMask) {
  const struct {
    float scope, maskSource;
    bool scopeOn;
    float maskMode;
  } cases[] = {
      {0.0f, 1.0f, false, 2.0f},   // "Full Frame": mask mode 2 whatever the source
      {0.49f, 0.0f, false, 2.0f},  // below 0.5 is still Full Frame
      {0.5f, 0.0f, true, 0.0f},    // "Person" from 0.5, alpha matte
      {1.0f, 1.0f, true, 1.0f},    // "Person", luma key
  };
  for (const auto& c : cases) {
    ParamValues p = defaults();
    p.scope = c.scope;
    p.maskSource = c.maskSource;
    const FrameSettings s = settingsFor(p);
    EXPECT_EQ(s.scopeOn, c.scopeOn) << c.scope;
    EXPECT_EQ(s.maskMode, c.maskMode) << c.scope;
  }
}

// The switches are strict: 0.001 is still off and 0.0011 is on. Stabilising is wanted by an active
// motion reveal or by Person scope with smoothing above the switch, so either alone is enough.
// Debris needs both a material that does not round to 0 and an amount above the switch. A motion
// mode of exactly 0.5 counts as off, whereas a scope of 0.5 counts as on.
TEST(FrameSettings, SwitchesAtOneThousandth) {
  const struct {
    const char* what;
    // The rows fill these six floats by position, so a new field here shifts the numbers of every
    // row.
    float motionMode, motion, scope, edgeSmooth, material, debris;
    bool motionActive, stabilise, debrisWanted;
  } cases[] = {
      {"all off", 0, 1, 0, 0.8f, 0, 0.35f, false, false, false},
      {"motion reveal", 1, 1, 0, 0.8f, 0, 0.35f, true, true, false},
      {"motion at the switch", 1, 0.001f, 0, 0.8f, 0, 0.35f, false, false, false},
      {"motion just above it", 1, 0.0011f, 0, 0.8f, 0, 0.35f, true, true, false},
      {"motion mode below 0.5", 0.5f, 1, 0, 0.8f, 0, 0.35f, false, false, false},
      {"person with smoothing", 0, 1, 1, 0.8f, 0, 0.35f, false, true, false},
      {"person, smoothing at the switch", 0, 1, 1, 0.001f, 0, 0.35f, false, false, false},
      {"material Auto", 0, 1, 0, 0.8f, 1, 0.35f, false, false, true},
      {"material 0.4 rounds to None", 0, 1, 0, 0.8f, 0.4f, 0.35f, false, false, false},
      {"debris at the switch", 0, 1, 0, 0.8f, 2, 0.001f, false, false, false},
  };
  for (const auto& c : cases) {
    ParamValues p = defaults();
    p.motionMode = c.motionMode;
    p.motion = c.motion;
    p.scope = c.scope;
    p.edgeSmooth = c.edgeSmooth;
    p.material = c.material;
    p.debris = c.debris;
    const FrameSettings s = settingsFor(p);
    EXPECT_EQ(s.motionActive, c.motionActive) << c.what;
    EXPECT_EQ(s.stabilise, c.stabilise) << c.what;
    EXPECT_EQ(s.debrisWanted, c.debrisWanted) << c.what;
  }
  // The same parameters switch the motion reveal on in the table above; here the second Config
  // flag alone turns it off.
  ParamValues p = defaults();
  p.motionMode = 1;
  p.motion = 1;
  EXPECT_FALSE(settingsFor(p, Config{true, false, true}).motionActive) << "an effect without motion reveal";
}

TEST(FrameSettings, MotionFieldReadByTheEffectOrTheDebris) {
  // The motion reveal reads its own history, so it is no reader of the field.
  const struct {
    const char* what;
    bool motionFields, effectReadsMotion;
    float motionMode, material, debris;
    bool motionRead;
  } cases[] = {
      {"nothing reads it", true, false, 0, 0, 0.35f, false},
      {"motion reveal alone", true, false, 1, 0, 0.35f, false},
      {"debris on", true, false, 0, 1, 0.35f, true},
      {"debris with the reveal", true, false, 1, 3, 0.35f, true},
      {"material None", true, false, 0, 0.4f, 0.35f, false},
      {"debris at the switch", true, false, 0, 2, 0.001f, false},
      {"debris just above it", true, false, 0, 2, 0.0011f, true},
      {"the effect samples it", true, true, 0, 0, 0.35f, true},
      {"the effect samples it, with debris", true, true, 0, 1, 0.35f, true},
      {"no motion field at all", false, true, 1, 1, 0.35f, false},
  };
  for (const auto& c : cases) {
    ParamValues p = defaults();
    p.motionMode = c.motionMode;
    // Full motion in every row, so the motion mode alone decides whether the reveal runs.
    p.motion = 1.0f;
    p.material = c.material;
    p.debris = c.debris;
    // One column drives both the field flag and the reveal flag. In the last row both are off, and
    // the result is false although the effect samples the field and debris is on.
    Config config{c.motionFields, c.motionFields, true};
    config.effectReadsMotion = c.effectReadsMotion;
    EXPECT_EQ(settingsFor(p, config).motionRead, c.motionRead) << c.what;
  }
}

// Large means strictly more than 4 000 000 rendered pixels, with generic inertia on: 2001 x 2000
// is 4 002 000 and counts, 2000 x 2000 does not.
TEST(FrameSettings, LargeOutputAboveFourMegapixels) {
  const struct {
    int w, h;
    bool genericInertia;
    bool large;
  } cases[] = {
      {2560, 1440, true, false},  // 3.7 Mpx
      {2000, 2000, true, false},  // exactly 4 000 000: not above
      {2001, 2000, true, true},
      {3840, 2160, true, true},
      {3840, 2160, false, false},  // an effect that moves itself
  };
  for (const auto& c : cases) {
    ParamValues p = defaults();
    // Keeps the render size equal to the output size, so w times h is the count being judged.
    p.renderScale = 1;  // "Full"
    const FrameSettings s = settingsFor(p, Config{true, true, c.genericInertia}, c.w, c.h);
    EXPECT_EQ(s.largeOutput, c.large) << c.w << "x" << c.h;
  }
  ParamValues p = defaults();
  // Half of 3840 x 2160 is 1920 x 1080, about 2.1 Mpx, so an output that is large at full scale no
  // longer is.
  p.renderScale = 3;  // "50%": the render size decides, not the host's
  EXPECT_FALSE(settingsFor(p, Config{true, true, true}, 3840, 2160).largeOutput);
}

TEST(FrameSettings, RatesAtTheLastFramesStep) {
  ParamValues p = defaults();
  p.motionDecay = 0.99f;
  const float dt = 1.0f / 30.0f;  // two 60 fps frames
  const FrameSettings s = settingsFor(p, Config{true, true, true}, 1920, 1080, dt);
  // A step of 1/30 s is two 60ths, so the decay is applied twice: 0.99 squared is 0.9801.
  EXPECT_NEAR(s.motionDecay, 0.99f * 0.99f, 1e-6f);
  // 0.72 is 0.9 times the default smoothing of 0.8; squared for the two steps it leaves 1 - 0.5184
  // = 0.4816.
  EXPECT_NEAR(s.maskSmoothing, 1.0f - std::pow(0.72f, 2.0f), 1e-6f);
  // With the default sensitivity of 0.6 this is 0.074. It is a threshold and not a rate, so the
  // step does not enter into it.
  EXPECT_NEAR(s.revealThreshold, 0.14f - 0.11f * 0.6f, 1e-7f);
  // Without the clamp a decay above 1 would make the history grow with each frame instead of
  // fading.
  p.motionDecay = 5.0f;  // clamped to 0.999 before the rate
  EXPECT_NEAR(settingsFor(p, Config{true, true, true}, 1920, 1080, dt).motionDecay, 0.999f * 0.999f, 1e-6f);
  p.edgeSmooth = 0.0f;
  EXPECT_EQ(settingsFor(p).maskSmoothing, 1.0f) << "smoothing off: the mask stabiliser takes the new mask";
}

}  // namespace
