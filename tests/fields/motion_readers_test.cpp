// The motion pass runs only on frames whose effect or debris reads the motion
// field. Skipping it must not change a picture, and a reader that turns on
// again finds the history a newly made field would have: cleared, with its
// warm-up. Through plugMain, toggling the debris (the one reader the Torvane
// effect has) on and off.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/fx_base.h"
#include "tests/fields/field_rig.h"
#include "tests/fields/probed_torvane.h"
#include "tests/support/gl_test_env.h"

namespace fieldtest {
namespace {

class TextEffect : public FXBase {
 public:
  explicit TextEffect(const std::string& text) { SetupFX(text, 0, 0, 2); }
};

TEST(MotionReaders, SetupFxFindsAnEffectThatSamplesTheMotionField) {
  const struct {
    const char* text;
    bool reads;
  } cases[] = {
      {"void main() { fragColor = vec4(1.0); }", false},
      {"void main() { fragColor = vec4(motionAt(i_uv).r); }", true},
      {"void main() { fragColor = texture(motionField, i_uv); }", true},
      {"void main() { fragColor = texture(maskField, i_uv); }", false},
  };
  for (const auto& c : cases) {
    TextEffect fx(c.text);
    EXPECT_EQ(fx.effectReadsMotion, c.reads) << c.text;
  }
}

// What the probe sees after each frame's fields stage.
struct MotionSeen {
  int index = 0;
  int warmup = 0;
  Image field;
};

std::vector<MotionSeen> g_seen;

void recordMotion(ProbedTorvane& fx) {
  const fxfields::PingPong& motion = fx.fieldSet().motion;
  g_seen.push_back(MotionSeen{motion.index, motion.warmup, PassRig::read(motion.newest())});
}

bool sameBits(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height &&
         std::memcmp(a.px.data(), b.px.data(), a.px.size() * sizeof(vec4)) == 0;
}

class MotionThroughPlugMain : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_GL(); }
  static constexpr int kW = 320, kH = 180;
};

// "Full Frame" throughout, so no stabiliser history sits between the host's
// picture and the motion pass; debris (Material "Auto") on at 10 and 30, off
// at 20.
const std::vector<ParamChange> kToggles = {
    {0, kScope, 0.0f}, {10, kMaterial, 1.0f}, {20, kMaterial, 0.0f}, {30, kMaterial, 1.0f}};
constexpr int kFrames = 40;
bool debrisOn(int f) { return (f >= 10 && f < 20) || f >= 30; }

TEST_F(MotionThroughPlugMain, SkippedWithoutAReaderAndThePicturesStayTheSame) {
  host::PluginLibrary skippingLib, alwaysLib;
  g_seen.clear();
  useProbedTorvane(skippingLib, recordMotion);
  const std::vector<Pixels> skipping = renderFrames(skippingLib, kW, kH, kFrames, kToggles);
  const std::vector<MotionSeen> skippingSeen = g_seen;
  // The same effect as if its text sampled the motion field: the pass runs
  // every frame, the pictures are what the pass running always gave.
  g_seen.clear();
  useProbedTorvane(alwaysLib, recordMotion, true);
  const std::vector<Pixels> always = renderFrames(alwaysLib, kW, kH, kFrames, kToggles);
  const std::vector<MotionSeen> alwaysSeen = g_seen;
  ASSERT_EQ(skippingSeen.size(), size_t(kFrames));
  ASSERT_EQ(alwaysSeen.size(), size_t(kFrames));

  int differingWhileRead = 0;
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const size_t i = size_t(f);
    // The pair flips when the pass ran.
    const int before = f == 0 ? 0 : skippingSeen[i - 1].index;
    EXPECT_EQ(skippingSeen[i].index != before, debrisOn(f)) << "the pass ran without a reader, or skipped one";
    EXPECT_EQ(alwaysSeen[i].index, (f + 1) % 2) << "an effect that reads the field has it every frame";
    if (!debrisOn(f))
      EXPECT_TRUE(skipping[i] == always[i]) << "skipping the motion pass changed a picture nobody's motion reads";
    else
      differingWhileRead += skipping[i] != always[i];
  }
  // Where the debris reads it, the restarted history may give other pieces.
  std::printf("[ measured ] frames with debris on that differ from the always-run history: %d of 20\n",
              differingWhileRead);
}

TEST_F(MotionThroughPlugMain, AReaderTurningOnFindsTheHistoryOfANewField) {
  host::PluginLibrary toggledLib;
  g_seen.clear();
  useProbedTorvane(toggledLib, recordMotion);
  renderFrames(toggledLib, kW, kH, kFrames, kToggles);
  const std::vector<MotionSeen> toggled = g_seen;
  ASSERT_EQ(toggled.size(), size_t(kFrames));

  // At 10 the history was never written; at 30 it holds the trail of 10..19.
  for (int start : {10, 30}) {
    SCOPED_TRACE("debris on again at " + std::to_string(start));
    // A slot opened then with the debris on: its motion field is made
    // (cleared, warm-up 2) on that frame; same pictures, same host times.
    host::PluginLibrary freshLib;
    g_seen.clear();
    useProbedTorvane(freshLib, recordMotion);
    renderFrames(freshLib, kW, kH, 10, {{start, kScope, 0.0f}, {start, kMaterial, 1.0f}}, start);
    const std::vector<MotionSeen> fresh = g_seen;
    ASSERT_EQ(fresh.size(), size_t(10));

    bool moved = false;
    for (int j = 0; j < 10; ++j) {
      SCOPED_TRACE("frame " + std::to_string(start + j));
      const MotionSeen& t = toggled[size_t(start + j)];
      const MotionSeen& n = fresh[size_t(j)];
      EXPECT_EQ(t.warmup, n.warmup);
      ASSERT_TRUE(sameBits(t.field, n.field)) << "the resumed motion field is not that of a new one";
      for (const vec4& v : t.field.px) {
        if (j < 2) {
          ASSERT_EQ(v.y, 0.0f) << "raw motion during the warm-up";
        }
        moved = moved || v.x > 0.0f;
      }
    }
    EXPECT_TRUE(moved) << "the scene never registered as motion: the comparison saw only rest";
  }
}

}  // namespace
}  // namespace fieldtest
