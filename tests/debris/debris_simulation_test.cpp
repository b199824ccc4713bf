// One simulation step of a live piece on the GPU, with the piece written
// straight into the state textures and the mask and physics fields drawn by
// the test, against the C++ model of the update: drag and gravity, the floor
// and its rebound cut-off, the side walls, a collision with the body, depth
// limits, death outside the bounds, and "Collide" 0 passing through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <string>

#include "tests/debris/debris_fixtures.h"
#include "tests/debris/debris_reference.h"
#include "tests/debris/debris_rig.h"
#include "tests/support/gl_test_env.h"

namespace {

using debrisref::Piece;
using debristest::Image;
using ref::vec2;
using ref::vec4;

// Both sides compute in 32-bit floats; exp and the divisions differ by a few
// ulps, and the fields are sampled with llvmpipe's 8-bit filter weights
// (about 1e-5 of a smooth ramp here).
constexpr float kTolerance = 2e-4f;
// The random walk of turbulent materials goes through the hash, which may
// differ from C++ by up to 0.005 (ARCHITECTURE): 0.005 x 0.25 x sqrt(1/60) x 4
// = 6.5e-4 in velocity.
constexpr float kTurbulentTolerance = 1e-3f;

constexpr int kPiece = 37;  // any piece; the others stay free
constexpr float kAspect = 16.0f / 9.0f;

enum Row { kFragment, kSolid, kLeaf, kWater, kViscous, kGasFire, kLight, kSparks, kSandDust, kDigital };

struct Case {
  const char* name;
  Row row;
  Piece piece;
  float collide, ground;
  bool disc;     // the mask holds a body disc at (0.5, 0.5), radius 0.2
  vec2 bodyVel;  // physics field rg
  // What the fixture is there to show, checked on the model's answer so a
  // fixture that misses its branch fails.
  std::function<bool(const Piece& before, const Piece& after)> shows;
};

Piece piece(vec2 pos, vec2 vel, float life, float grav, float size, vec4 s3 = vec4(0.0f)) {
  return {vec4(pos, vel.x, vel.y), vec4(life, grav, 0.3f, 1.0f), vec4(size, 12.5f, 0.0f, 1.0f), s3};
}

// A point 0.02 inside the disc's edge, to the right of its centre, moving in.
const vec2 kInside(0.5f + 0.18f / kAspect, 0.5f);

const Case kCases[] = {
    {"drag and gravity", kSolid, piece({0.5f, 0.8f}, {0.1f, 0.3f}, 0.9f, 4.9f, 0.021f), 1, 1, false, {0, 0},
     [](const Piece& b, const Piece& a) { return a[0].w < b[0].w && a[0].y > b[0].y; }},
    {"a leaf's strong drag", kLeaf, piece({0.5f, 0.8f}, {0.6f, 0.0f}, 0.9f, 4.9f, 0.024f), 1, 1, false, {0, 0},
     [](const Piece& b, const Piece& a) { return a[0].z < 0.9f * b[0].z; }},
    {"floor bounce", kSolid, piece({0.3f, 0.045f}, {0.05f, -1.0f}, 0.9f, 4.9f, 0.02f, vec4(0, 0, 1.0f, 2.0f)), 1, 1,
     false, {0, 0}, [](const Piece&, const Piece& a) { return a[0].w > 0.3f && std::fabs(a[0].y - 0.04f) < 1e-6f; }},
    {"rebound cut-off", kSolid, piece({0.3f, 0.0405f}, {0.05f, -0.02f}, 0.9f, 4.9f, 0.02f), 1, 1, false, {0, 0},
     [](const Piece&, const Piece& a) { return a[0].w == 0.0f && std::fabs(a[0].y - 0.04f) < 1e-6f; }},
    // The floor is on above 0.5 of "Ground": a piece lying on it (fy = 0.03 +
    // size / 2 = 0.045) stays there at 0.55, at exactly that height and at
    // rest, and falls through at 0.45.
    {"Ground 0.55: a piece at rest stays on the floor", kSolid, piece({0.3f, 0.045f}, {0.0f, 0.0f}, 0.9f, 4.9f, 0.03f),
     1, 0.55f, false, {0, 0},
     [](const Piece&, const Piece& a) { return a[0].y == 0.03f + 0.5f * 0.03f && a[0].w == 0.0f; }},
    {"Ground 0.45: a piece at rest falls through", kSolid, piece({0.3f, 0.045f}, {0.0f, 0.0f}, 0.9f, 4.9f, 0.03f), 1,
     0.45f, false, {0, 0}, [](const Piece&, const Piece& a) { return a[0].y < 0.045f && a[0].w < 0.0f; }},
    {"ground off: no floor", kSolid, piece({0.3f, 0.045f}, {0.05f, -1.0f}, 0.9f, 4.9f, 0.02f), 1, 0, false, {0, 0},
     [](const Piece&, const Piece& a) { return a[0].w < -1.0f && a[0].y < 0.04f; }},
    {"left wall", kSolid, piece({0.005f, 0.5f}, {-1.0f, 0.0f}, 0.9f, 4.9f, 0.02f), 1, 1, false, {0, 0},
     [](const Piece&, const Piece& a) { return a[0].x == 0.0f && a[0].z > 0.3f; }},
    {"right wall", kSolid, piece({0.995f, 0.5f}, {1.0f, 0.0f}, 0.9f, 4.9f, 0.02f), 1, 1, false, {0, 0},
     [](const Piece&, const Piece& a) { return a[0].x == 1.0f && a[0].z < -0.3f; }},
    {"collision with the body", kSolid, piece(kInside, {-0.5f, 0.2f}, 0.5f, 4.9f, 0.02f), 1, 1, true, {0, 0},
     [](const Piece& b, const Piece& a) { return a[0].z > 0.1f && a[1].w < b[1].w - 1.0f; }},
    {"collision with a moving body", kFragment, piece(kInside, {-0.2f, 0.3f}, 0.5f, 0.1f, 0.02f), 1, 1, true,
     {0.3f, 0.0f}, [](const Piece&, const Piece& a) { return a[0].z > 0.3f; }},
    {"Collide 0 passes through the body", kSolid, piece(kInside, {-0.5f, 0.0f}, 0.5f, 4.9f, 0.02f), 0, 1, true,
     {0, 0}, [](const Piece& b, const Piece& a) { return a[0].z < 0.0f && a[0].x < b[0].x; }},
    {"Collide 0 passes through the floor", kSolid, piece({0.3f, 0.045f}, {0.05f, -1.0f}, 0.9f, 4.9f, 0.02f), 0, 1,
     false, {0, 0}, [](const Piece&, const Piece& a) { return a[0].y < 0.04f; }},
    {"Light passes through the wall", kLight, piece({0.005f, 0.5f}, {-1.0f, 0.0f}, 0.9f, 0.1f, 0.01f), 1, 1, false,
     {0, 0}, [](const Piece&, const Piece& a) { return a[0].x < 0.0f; }},
    {"depth limit behind", kSolid, piece({0.5f, 0.5f}, {0, 0}, 0.9f, 4.9f, 0.02f, vec4(2.99f, 9.0f, 0, 0)), 1, 1,
     false, {0, 0}, [](const Piece&, const Piece& a) { return a[3].x == 3.0f; }},
    {"depth limit in front", kSolid, piece({0.5f, 0.5f}, {0, 0}, 0.9f, 4.9f, 0.02f, vec4(-1.09f, -9.0f, 0.5f, 3.0f)),
     1, 1, false, {0, 0}, [](const Piece&, const Piece& a) { return a[3].x == -1.1f; }},
    {"death below the frame", kSolid, piece({0.5f, -0.19f}, {0, -2.0f}, 0.9f, 4.9f, 0.02f), 1, 0, false, {0, 0},
     [](const Piece&, const Piece& a) { return a[1].x == 0.0f; }},
    {"gas rises and dies above the frame", kGasFire, piece({0.5f, 1.34f}, {0, 0.9f}, 0.9f, -0.9f, 0.03f), 1, 1,
     false, {0, 0}, [](const Piece&, const Piece& a) { return a[1].x == 0.0f && a[0].y > 1.35f; }},
    {"ageing by the piece's own life scale", kSparks, piece({0.5f, 0.5f}, {0, 0}, 0.5f, 2.2f, 0.008f), 1, 1, false,
     {0, 0}, [](const Piece& b, const Piece& a) { return a[1].x < b[1].x && a[1].x > 0.0f; }},
};

class DebrisSimulation : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { REQUIRE_GL(); }
};
class DebrisSimulationResized : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_GL(); }
};

// One step of the case's piece on the GPU against the model, the render size
// changed to width x height after the rig was made at 64x36.
void checkStep(const Case& c, int width, int height) {
  debristest::DebrisRig rig(64, 36);
  ASSERT_TRUE(rig.ok());
  if (width != 64 || height != 36) {
    ASSERT_TRUE(rig.system.ensureDebrisResources(width, height));
  }
  debristest::State state = debristest::freeState();
  for (int s = 0; s < 4; ++s) state[size_t(s)].at(kPiece, 0) = c.piece[size_t(s)];
  rig.writeState(state);
  const Image mask = c.disc ? debristest::discMask({0.5f, 0.5f}, 0.2f, kAspect) : debristest::uniformField(vec4(0.0f));
  const Image phys = debristest::uniformField(vec4(c.bodyVel, 0.0f, 0.0f));
  DebrisFrameInputs in;
  in.maskField = rig.upload(mask);
  in.physField = rig.upload(phys);
  in.motionField = in.maskField;
  in.amount = 0.0f;  // no births: only the live piece moves
  in.collide = c.collide;
  in.ground = c.ground;
  in.materialRow = c.row;
  rig.step(in);
  const debristest::State after = rig.readState();

  debrisref::StepInputs model;
  model.mask = &mask;
  model.phys = &phys;
  model.material = kDebrisMaterials[c.row];
  model.collide = c.collide;
  model.ground = c.ground;
  model.dt = in.dt;
  model.seed = 1.0f * 0.61803f + 1.0f;  // the first step of a fresh system
  model.aspect = float(width) / float(height);
  const Piece expected = debrisref::stepLivePiece(c.piece, kPiece, model);
  ASSERT_TRUE(c.shows(c.piece, expected)) << "the fixture misses what it is there to show";

  const float tolerance = kDebrisMaterials[c.row].mTurb > 0.0f ? kTurbulentTolerance : kTolerance;
  if (width * 36 != height * 64) {
    debrisref::StepInputs before = model;
    before.aspect = 64.0f / 36.0f;
    const Piece old = debrisref::stepLivePiece(c.piece, kPiece, before);
    float apart = 0.0f;
    for (int s = 0; s < 4; ++s)
      for (int k = 0; k < 4; ++k) apart = std::max(apart, std::fabs(old[size_t(s)][k] - expected[size_t(s)][k]));
    ASSERT_GT(apart, 10.0f * tolerance) << "the fixture does not depend on the aspect";
  }
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < 4; ++k) {
      const float got = after[size_t(s)].at(kPiece, 0)[k], want = expected[size_t(s)][k];
      EXPECT_NEAR(got, want, tolerance * std::max(1.0f, std::fabs(want))) << "stage " << s << " component " << k;
    }
  // Free pieces stay free with nothing born.
  for (int i = 0; i < 96; ++i)
    if (i != kPiece) {
      EXPECT_EQ(after[1].at(i, 0).x, 0.0f) << "piece " << i;
    }
}

TEST_P(DebrisSimulation, StepMatchesTheModel) { checkStep(GetParam(), 64, 36); }

// A new render size steps at its own aspect, whichever side keeps its length.
TEST_F(DebrisSimulationResized, StepsAtTheNewAspect) {
  const Case* body = nullptr;
  for (const Case& c : kCases)
    if (std::string(c.name) == "collision with the body") body = &c;
  ASSERT_NE(body, nullptr);
  for (const auto& size : {std::pair{64, 64}, std::pair{128, 36}, std::pair{32, 48}}) {
    SCOPED_TRACE(::testing::Message() << "resized to " << size.first << "x" << size.second);
    checkStep(*body, size.first, size.second);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DebrisSimulation, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
