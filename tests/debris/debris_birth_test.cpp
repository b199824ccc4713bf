// Birth as a user sees it, counted over many steps on the GPU with every piece
// free before each step: where pieces are born, how often, with which
// velocity and gravity, and the snapshot each one takes into the atlas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/debris/debris_fixtures.h"
#include "tests/debris/debris_reference.h"
#include "tests/debris/debris_rig.h"
#include "tests/support/gl_test_env.h"

namespace {

using debristest::Image;
using ref::vec2;
using ref::vec4;

enum Row { kFragment, kSolid, kLeaf, kWater, kViscous, kGasFire, kLight, kSparks, kSandDust, kDigital };

constexpr int kW = 64, kH = 36;
constexpr float kAspect = float(kW) / float(kH);
constexpr vec2 kCentre(0.5f, 0.5f);
constexpr float kRadius = 0.25f;

struct Born {
  vec4 s[4];
};

struct Scene {
  Image mask = debristest::discMask(kCentre, kRadius, kAspect);
  vec2 bodyVel{0.5f, 0.0f};      // the physics field everywhere
  float motion = 1.0f;           // the motion field everywhere
  std::function<float(vec2)> alpha = [](vec2) { return 1.0f; };  // the effect picture's alpha
  int row = kSolid;
  float amount = 1.0f, inertia = 1.0f;
};

class DebrisBirth : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_GL(); }

  // `steps` steps, each from an all-free state; every piece born, and the
  // number of birth chances (free pieces times steps).
  // `counter`: the step counter before the first step (a fresh system's is 0).
  std::vector<Born> births(const Scene& scene, int steps, int* chances = nullptr, uint32_t counter = 0,
                           uint32_t* counterAfter = nullptr) {
    debristest::DebrisRig rig(kW, kH);
    EXPECT_TRUE(rig.ok());
    rig.system.debrisFrame = counter;
    Image picture(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const float a = scene.alpha(picture.centre(x, y));
        picture.at(x, y) = vec4(0.8f * a, 0.4f * a, 0.1f * a, a);
      }
    rig.writePicture(debristest::to8Bit(picture));
    DebrisFrameInputs in;
    in.maskField = rig.upload(scene.mask);
    in.physField = rig.upload(debristest::uniformField(vec4(scene.bodyVel, 0.0f, 0.0f)));
    in.motionField = rig.upload(debristest::uniformField(vec4(scene.motion, 0.0f, 0.0f, 0.0f)));
    in.useMotion = true;
    in.amount = scene.amount;
    in.inertia = scene.inertia;
    in.materialRow = scene.row;
    std::vector<Born> out;
    for (int k = 0; k < steps; ++k) {
      rig.writeState(debristest::freeState());
      rig.step(in);
      const debristest::State s = rig.readState();
      for (int i = 0; i < 96; ++i)
        if (s[1].at(i, 0).x > 0.0f) {
          EXPECT_EQ(s[2].at(i, 0).z, 1.0f) << "a piece alive after a step from free is one just born";
          out.push_back(Born{{s[0].at(i, 0), s[1].at(i, 0), s[2].at(i, 0), s[3].at(i, 0)}});
        }
    }
    if (chances) *chances = 96 * steps;
    if (counterAfter) *counterAfter = rig.system.debrisFrame;
    return out;
  }
};

float distanceToCentre(vec2 p) { return std::hypot((p.x - kCentre.x) * kAspect, p.y - kCentre.y); }

TEST_F(DebrisBirth, AMovingOutlineShedsPiecesNearTheOutline) {
  const std::vector<Born> born = births(Scene{}, 20);
  EXPECT_GT(born.size(), 200u);
  // Candidates pass where the large blur is within 0.325 of 0.5: within
  // 0.0975 of the edge; one field texel of slack for the filtering.
  for (const Born& b : born) EXPECT_NEAR(distanceToCentre(b.s[0].xy()), kRadius, 0.0975f + 1.0f / 54.0f);
}

TEST_F(DebrisBirth, AStillBodyShedsOnlyDripsUnderItsLowerEdge) {
  struct Case {
    Row row;
    bool drips;
  };
  for (const Case c : {Case{kSolid, false}, Case{kSparks, false}, Case{kWater, true}, Case{kViscous, true}}) {
    Scene still;
    still.row = c.row;
    still.bodyVel = vec2(0.0f, 0.0f);
    still.motion = 0.0f;
    const std::vector<Born> born = births(still, 30);
    if (!c.drips) {
      EXPECT_TRUE(born.empty()) << "material row " << c.row << ": " << born.size() << " pieces";
      continue;
    }
    EXPECT_GT(born.size(), 10u) << "material row " << c.row;
    for (const Born& b : born) {
      EXPECT_EQ(b.s[0].z, 0.0f);
      EXPECT_EQ(b.s[0].w, -0.05f);
      EXPECT_EQ(b.s[3].y, 0.0f);
      // The underside: the outward normal points down by more than 0.55.
      const vec2 p = b.s[0].xy();
      EXPECT_LT(p.y - kCentre.y, -0.5f * distanceToCentre(p)) << "row " << c.row << " at " << p.x << ", " << p.y;
    }
  }
}

TEST_F(DebrisBirth, TheStepCounterWrapsAsUnsignedAndKeepsEverySeedBeforeThat) {
  // The seed of a step is (counter mod 9973) x 0.61803 + 1, the counter taken
  // after its increment. 2^31 - 1 = 215329 x 9973 + 7530.
  EXPECT_EQ(debrisSeed(1u), 0.61803f + 1.0f);
  EXPECT_EQ(debrisSeed(9973u), 1.0f);
  EXPECT_EQ(debrisSeed(0x7FFFFFFFu), float(7530) * 0.61803f + 1.0f);
  EXPECT_EQ(debrisSeed(0x80000000u), float(7531) * 0.61803f + 1.0f);
  EXPECT_EQ(debrisSeed(0xFFFFFFFFu), float(4294967295u % 9973u) * 0.61803f + 1.0f);
  EXPECT_EQ(debrisSeed(0u), 1.0f);

  // Stepping across 2^31: the counter goes on to 2^31 + 1, and the pieces born
  // are those of a counter 2^31 - 2 minus a multiple of 9973 (the same seeds).
  Scene scene;
  uint32_t after = 0;
  const std::vector<Born> high = births(scene, 3, nullptr, 0x7FFFFFFEu, &after);
  EXPECT_EQ(after, 0x80000001u);
  const std::vector<Born> low = births(scene, 3, nullptr, 0x7FFFFFFEu % 9973u, &after);
  EXPECT_EQ(after, 0x7FFFFFFEu % 9973u + 3u);
  ASSERT_GT(high.size(), 10u);
  ASSERT_EQ(high.size(), low.size());
  for (size_t n = 0; n < high.size(); ++n)
    for (int st = 0; st < 4; ++st)
      for (int k = 0; k < 4; ++k) ASSERT_EQ(high[n].s[st][k], low[n].s[st][k]) << "piece " << n << " stage " << st;

  // Across 2^32 it wraps to 0 and goes on from there.
  births(scene, 2, nullptr, 0xFFFFFFFEu, &after);
  EXPECT_EQ(after, 0u);
  births(scene, 3, nullptr, 0xFFFFFFFEu, &after);
  EXPECT_EQ(after, 1u);
}

TEST_F(DebrisBirth, NothingIsBornWhereTheEffectDrawsBelowAlpha06) {
  Scene faint;
  faint.alpha = [](vec2) { return 0.55f; };
  EXPECT_TRUE(births(faint, 20).empty());

  Scene leftOnly;  // opaque on the left half only
  leftOnly.alpha = [](vec2 uv) { return uv.x < 0.5f ? 1.0f : 0.4f; };
  const std::vector<Born> born = births(leftOnly, 20);
  EXPECT_GT(born.size(), 50u);
  // 0.6 is crossed within the one picture texel where the alpha blends.
  for (const Born& b : born) EXPECT_LT(b.s[0].x, 0.5f + 1.0f / kW);
}

TEST_F(DebrisBirth, BirthChanceIsAmountTimesSpawnCappedAt095) {
  // Every candidate passes: the blur at 0.5 everywhere is all outline, the
  // body moves, the picture is opaque. The first candidate is taken.
  struct Case {
    Row row;
    float amount, chance;
  };
  // The hash is not a true random source; over 96 x 40 chances a binomial
  // spread is 0.008 at most, and the hash's bias stays within 0.03.
  constexpr float kTolerance = 0.03f;
  for (const Case c : {Case{kSandDust, 1.0f, 0.95f}, Case{kWater, 1.0f, 0.95f}, Case{kSolid, 1.0f, 0.6f},
                       Case{kSolid, 0.5f, 0.3f}, Case{kGasFire, 0.35f, 0.252f}}) {
    Scene open;
    open.mask = debristest::uniformField(vec4(0.0f, 0.0f, 0.5f, 0.5f));
    open.row = c.row;
    open.amount = c.amount;
    int chances = 0;
    const size_t born = births(open, 40, &chances).size();
    EXPECT_NEAR(float(born) / float(chances), c.chance, kTolerance) << "row " << c.row << " amount " << c.amount;
  }
}

TEST_F(DebrisBirth, InertiaZeroInheritsNoVelocity) {
  Scene fast;
  fast.bodyVel = vec2(1.0f, 0.5f);
  fast.row = kFragment;  // mInherit 2: the strongest inheritance
  fast.inertia = 0.0f;
  const std::vector<Born> still = births(fast, 20);
  ASSERT_GT(still.size(), 100u);
  // Only the random part: (h - 0.5) x (0.14 / aspect, 0.14) x (0.5 + strong),
  // strong at most 1, over sqrt of the lightest mass factor 0.4.
  const float most = 0.07f * 1.5f / std::sqrt(0.4f);
  for (const Born& b : still) {
    EXPECT_LE(std::fabs(b.s[0].z), most / kAspect + 1e-6f);
    EXPECT_LE(std::fabs(b.s[0].w), most + 1e-6f);
    EXPECT_EQ(b.s[3].y, 0.0f);
  }
  fast.inertia = 1.0f;
  float meanX = 0.0f;
  const std::vector<Born> flung = births(fast, 20);
  for (const Born& b : flung) meanX += b.s[0].z / float(flung.size());
  EXPECT_GT(meanX, 1.0f) << "with Inertia 1 the pieces take the body's velocity along";
}

TEST_F(DebrisBirth, EachMaterialGetsItsGravityAndSizeRange) {
  for (int row = 0; row < kDebrisMaterialCount; ++row) {
    const DebrisMaterial& m = kDebrisMaterials[row];
    Scene s;
    s.row = row;
    const std::vector<Born> born = births(s, 6);
    ASSERT_FALSE(born.empty()) << "row " << row;
    const bool floats = m.mG >= 0.0f && m.mG < 0.5f;  // a weak random gravity of its own
    const float lo = floats ? 0.02f : std::min(m.mG * 0.8f, m.mG * 1.2f);
    const float hi = floats ? 0.14f : std::max(m.mG * 0.8f, m.mG * 1.2f);
    for (const Born& b : born) {
      EXPECT_GE(b.s[1].y, lo - 1e-6f) << "row " << row;
      EXPECT_LE(b.s[1].y, hi + 1e-6f) << "row " << row;
      EXPECT_GE(b.s[2].x, m.mSizeMin * 0.4f - 1e-7f) << "row " << row;
      EXPECT_LE(b.s[2].x, m.mSizeMax * 2.0f + 1e-7f) << "row " << row;
      EXPECT_GE(b.s[2].w, 0.6f - 1e-6f);
      EXPECT_LE(b.s[2].w, 1.4f + 1e-6f);
      EXPECT_EQ(b.s[1].x, 1.0f);
    }
  }
}

TEST_F(DebrisBirth, ABornPieceSnapshotsThePictureAroundItsBirthPoint) {
  debristest::DebrisRig rig(kW, kH);
  ASSERT_TRUE(rig.ok());
  Image picture(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const vec2 uv = picture.centre(x, y);
      picture.at(x, y) = vec4(uv.x, uv.y, 0.5f, 1.0f);
    }
  picture = debristest::to8Bit(picture);
  rig.writePicture(picture);
  Image atlasBefore(DebrisState::kAtlasWidth, DebrisState::kAtlasHeight, vec4(0.25f, 0.5f, 0.75f, 1.0f));
  rig.writeAtlas(atlasBefore);
  DebrisFrameInputs in;
  const Image mask = debristest::discMask(kCentre, kRadius, kAspect);
  in.maskField = rig.upload(mask);
  in.physField = rig.upload(debristest::uniformField(vec4(0.5f, 0.0f, 0.0f, 0.0f)));
  in.motionField = rig.upload(debristest::uniformField(vec4(1.0f, 0.0f, 0.0f, 0.0f)));
  in.useMotion = true;
  in.amount = 0.6f;
  in.materialRow = kSolid;
  rig.step(in);
  const debristest::State s = rig.readState();
  const Image atlas = rig.readAtlas();
  int born = 0;
  // The picture is sampled in RGBA8 and written to RGBA8: one 8-bit step.
  constexpr float kTolerance = 1.0f / 255.0f + 1e-4f;
  for (int i = 0; i < 96; ++i) {
    const int tx = (i % 12) * 32, ty = (i / 12) * 32;
    const bool isNew = s[2].at(i, 0).z > 0.5f;
    born += isNew ? 1 : 0;
    for (int y = 0; y < 32; y += 5)
      for (int x = 0; x < 32; x += 5) {
        const vec4 got = atlas.at(tx + x, ty + y);
        vec4 want = atlasBefore.at(tx + x, ty + y);
        if (isNew) {
          const vec2 loc((float(x) + 0.5f) / 16.0f - 1.0f, (float(y) + 0.5f) / 16.0f - 1.0f);
          want = picture.sample(s[0].at(i, 0).xy() + loc * s[2].at(i, 0).x * vec2(1.0f / kAspect, 1.0f));
        }
        for (int k = 0; k < 4; ++k) ASSERT_NEAR(got[k], want[k], kTolerance) << "piece " << i << " texel " << x << "," << y;
      }
  }
  EXPECT_GT(born, 5);
  EXPECT_LT(born, 96) << "some tiles are kept from the previous atlas";
}

}  // namespace
