// The composite of a fixed state, for every material, on the GPU against the
// C++ model: a few large pieces in front of and behind a half-opaque effect
// picture, one moving fast, one at the end of its life, one near the floor
// casting its shadow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "tests/debris/debris_reference.h"
#include "tests/debris/debris_rig.h"
#include "tests/support/gl_test_env.h"

namespace {

using debristest::Image;
using ref::vec2;
using ref::vec4;

constexpr int kW = 96, kH = 54;

// Both sides compute in 32-bit floats from the same exactly representable
// inputs (picture and atlas tiles are flat 8-bit colours, so filtering adds
// nothing); sin, atan and pow on llvmpipe differ from C++ by a few ulps, and
// the smoothstep edges of the shapes (widths down to 0.03 in piece units)
// magnify that to about 1e-4.
constexpr float kTolerance = 2e-3f;
// Hard edges (the pixel block's square, a leaf's tip, grid snapping) may fall
// on the other side for a pixel whose coordinate sits on the edge.
constexpr double kEdgePixelShare = 0.005;

struct PieceSetup {
  vec2 pos, vel;
  float life, size, z, angle, tilt;
};

// Front (z < -0.05) and behind, over the opaque left half and the clear right half.
const PieceSetup kPieces[] = {
    {{0.25f, 0.6f}, {0.0f, 0.0f}, 0.9f, 0.12f, -0.3f, 0.4f, 0.3f},   // in front of the opaque part
    {{0.30f, 0.3f}, {0.0f, 0.0f}, 0.9f, 0.12f, 0.4f, 1.1f, 2.5f},    // behind it: hidden
    {{0.70f, 0.6f}, {0.0f, 0.0f}, 0.8f, 0.14f, 0.6f, -0.7f, 0.2f},   // behind, seen through the clear part
    {{0.60f, 0.35f}, {1.5f, 0.8f}, 0.7f, 0.10f, 0.0f, 0.2f, 0.0f},   // fast: squeezed along its travel
    {{0.85f, 0.3f}, {0.0f, 0.0f}, 0.2f, 0.12f, 0.0f, 0.0f, 0.0f},    // end of life: a fading blob
    {{0.50f, 0.05f}, {0.0f, 0.0f}, 0.9f, 0.06f, 0.1f, 0.3f, 3.1f},   // on the floor: contact shadow
    {{0.15f, 0.85f}, {0.0f, -0.4f}, 0.95f, 0.09f, -0.9f, 2.0f, 1.0f}, // near the camera
};
constexpr int kIndices[] = {3, 17, 30, 41, 58, 77, 95};

debristest::State fixedState() {
  debristest::State s = debristest::freeState();
  for (size_t k = 0; k < std::size(kPieces); ++k) {
    const PieceSetup& p = kPieces[k];
    const int i = kIndices[k];
    s[0].at(i, 0) = vec4(p.pos, p.vel.x, p.vel.y);
    s[1].at(i, 0) = vec4(p.life, 4.9f, p.angle, 0.0f);
    s[2].at(i, 0) = vec4(p.size, 7.3f * float(k + 1), 0.0f, 1.0f);
    s[3].at(i, 0) = vec4(p.z, 0.0f, p.tilt, 0.0f);
  }
  // A dead piece low down: no shadow, nothing drawn.
  s[0].at(60, 0) = vec4(0.4f, 0.04f, 0.0f, 0.0f);
  s[2].at(60, 0) = vec4(0.1f, 1.0f, 0.0f, 1.0f);
  return s;
}

// Opaque warm colour on the left half, clear on the right, with a faint band
// at the bottom for the floor's bounce light.
Image picture() {
  Image p(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (x < kW / 2) p.at(x, y) = vec4(0.8f, 0.4f, 0.2f, 1.0f);
      else if (y < 4) p.at(x, y) = vec4(0.1f, 0.1f, 0.3f, 0.4f);
    }
  return debristest::to8Bit(p);
}

// One flat premultiplied colour per tile.
Image atlas() {
  Image a(DebrisState::kAtlasWidth, DebrisState::kAtlasHeight);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const int i = (y / 32) * 12 + x / 32;
      const float alpha = 0.5f + 0.5f * float(i % 3) / 2.0f;
      a.at(x, y) = vec4(0.9f * alpha * float(i % 5) / 4.0f, 0.6f * alpha, 0.3f * alpha * float(i % 2), alpha);
    }
  return debristest::to8Bit(a);
}

class DebrisComposite : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { REQUIRE_GL(); }
};

TEST_P(DebrisComposite, MatchesTheModel) {
  const int row = GetParam();
  debristest::DebrisRig rig(kW, kH);
  ASSERT_TRUE(rig.ok());
  DebrisFrameInputs in;
  const Image none(4, 4);
  in.maskField = in.physField = in.motionField = rig.upload(none);
  in.amount = 0.0f;
  in.materialRow = row;
  rig.step(in);  // the frame's material, step and clock, as the driver gives them
  const debristest::State state = fixedState();
  const Image pic = picture(), tiles = atlas();
  rig.writeState(state);
  rig.writeAtlas(tiles);
  rig.writePicture(pic);
  const Image out = rig.composite();

  debrisref::CompositeInputs model;
  model.picture = &pic;
  model.atlas = &tiles;
  model.state = &state;
  model.material = kDebrisMaterials[row];
  model.lastDt = in.dt;
  model.aspect = float(kW) / float(kH);
  model.ptime = rig.system.ptime;
  int over = 0, changed = 0, shadowed = 0;
  float worst = 0.0f;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const vec4 want = debrisref::compositeAt(out.centre(x, y), model);
      const vec4 got = out.at(x, y);
      float d = 0.0f;
      for (int k = 0; k < 4; ++k) d = std::max(d, std::fabs(got[k] - want[k]));
      if (!(d <= kTolerance)) ++over;
      else worst = std::max(worst, d);
      const vec4 base = pic.at(x, y);
      if (std::fabs(want.w - base.w) + std::fabs(want.x - base.x) > 0.01f) ++changed;
      if (y < 4 && x >= kW / 2 && want.w > base.w + 0.01f && want.x < base.x + 1e-4f) ++shadowed;
      // Always a valid premultiplied colour.
      ASSERT_LE(got.x, got.w + 1e-6f);
      ASSERT_LE(got.w, 1.0f);
      ASSERT_GE(got.w, 0.0f);
    }
  EXPECT_LE(double(over), kEdgePixelShare * kW * kH) << "row " << row << ": " << over << " pixels off";
  EXPECT_GT(changed, 200) << "row " << row << ": the pieces must show";
  // A gas puff grows to three times its size and covers the floor's band.
  if (kDebrisMaterials[row].mExpand == 0.0f) {
    EXPECT_GT(shadowed, 0) << "row " << row << ": the floor piece casts a shadow";
  }
  std::printf("row %d: worst difference %.2g, %d pixels over\n", row, double(worst), over);
}

INSTANTIATE_TEST_SUITE_P(EveryMaterial, DebrisComposite, ::testing::Range(0, kDebrisMaterialCount));

TEST(DebrisCompositeLayers, PiecesBehindHideUnderTheOpaqueEffectAndFrontOnesCoverIt) {
  REQUIRE_GL();
  debristest::DebrisRig rig(kW, kH);
  ASSERT_TRUE(rig.ok());
  DebrisFrameInputs in;
  const Image none(4, 4);
  in.maskField = in.physField = in.motionField = rig.upload(none);
  in.amount = 0.0f;
  in.materialRow = 1;  // Solid
  rig.step(in);
  const Image pic = picture();
  rig.writePicture(pic);
  rig.writeAtlas(atlas());
  auto centrePixel = [&](vec2 pos, float z) {
    debristest::State s = debristest::freeState();
    s[0].at(10, 0) = vec4(pos, 0.0f, 0.0f);
    s[1].at(10, 0) = vec4(0.9f, 4.9f, 0.0f, 0.0f);
    s[2].at(10, 0) = vec4(0.12f, 3.0f, 0.0f, 1.0f);
    s[3].at(10, 0) = vec4(z, 0.0f, 0.0f, 0.0f);
    rig.writeState(s);
    const Image out = rig.composite();
    const vec2 c = vec2(0.5f, 0.5f) + (pos - vec2(0.5f, 0.5f)) * (2.0f / (2.0f + z));
    return out.at(int(c.x * kW), int(c.y * kH));
  };
  const vec4 opaque = pic.at(kW / 4, kH / 2);
  const vec4 behind = centrePixel({0.25f, 0.5f}, 0.5f), front = centrePixel({0.25f, 0.5f}, -0.5f);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(behind[k], opaque[k], 1e-6f) << "behind the opaque effect: unseen";
  EXPECT_GT(std::fabs(front.x - opaque.x) + std::fabs(front.y - opaque.y), 0.05f) << "in front: drawn over it";
  const vec4 clearBehind = centrePixel({0.75f, 0.5f}, 0.5f);
  EXPECT_GT(clearBehind.w, 0.5f) << "behind, where the effect is clear: seen";
}

}  // namespace

namespace {

// All 96 pieces alive, spread over the frame and its floor, some fast, some
// near the camera, some far, some small and some several tiles wide.
debristest::State everyPieceAlive() {
  debristest::State s = debristest::freeState();
  for (int i = 0; i < 96; ++i) {
    const float a = debrisref::h21(float(i), 1.0f), b = debrisref::h21(float(i), 2.0f),
                c = debrisref::h21(float(i), 3.0f), d = debrisref::h21(float(i), 4.0f);
    const float y = i % 4 == 0 ? 0.02f + 0.15f * b : -0.1f + 1.2f * b;
    s[0].at(i, 0) = vec4(-0.1f + 1.2f * a, y, (c - 0.5f) * (i % 3 == 0 ? 6.0f : 0.5f), (d - 0.5f) * 2.0f);
    s[1].at(i, 0) = vec4(0.05f + 0.95f * c, 4.9f, 6.0f * d, 0.0f);
    // Every fifth piece is large, so its edge and its tight reach cross the tiles.
    const float size = i % 5 == 0 ? 0.12f + 0.1f * d : 0.005f + 0.05f * d;
    s[2].at(i, 0) = vec4(size, 97.0f * a, 0.0f, 1.0f);
    s[3].at(i, 0) = vec4(-1.0f + 3.5f * a * d, 0.0f, 3.0f * c, 0.0f);
  }
  return s;
}

// The rig's `state`, atlas and a half-opaque picture for material `row`.
void prepare(debristest::DebrisRig& rig, int row, const debristest::State& state) {
  DebrisFrameInputs in;
  const Image none(4, 4);
  in.maskField = in.physField = in.motionField = rig.upload(none);
  in.amount = 0.0f;
  in.materialRow = row;
  rig.step(in);
  rig.writeState(state);
  rig.writeAtlas(atlas());
  const int w = rig.width(), h = rig.height();
  Image pic(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pic.at(x, y) = x < w / 2 ? vec4(0.5f, 0.3f, 0.1f, 1.0f) : vec4(0.0f);
  rig.writePicture(pic);
}

int differingChannels(const Image& a, const Image& b) {
  int differing = 0;
  for (size_t k = 0; k < a.px.size(); ++k)
    for (int c = 0; c < 4; ++c) differing += a.px[k][c] == b.px[k][c] ? 0 : 1;
  return differing;
}

// The composite as it runs (each piece's values from the piece pass, the
// pieces a tile may see, the shape's own program) must give the very same
// floats as the full loop (every pixel computes all 96 pieces itself), for
// every material, at an output size that does not divide into whole tiles;
// and so must the general program on the fast path's bins and values. The
// pieces cover the frame's edges and beyond, the floor, both sides of the
// performer and every part of their lives.
TEST(DebrisCompositeFastPath, IsTheFullLoopPixelForPixel) {
  REQUIRE_GL();
  constexpr int w = 150, h = 77;
  debristest::DebrisRig rig(w, h);
  ASSERT_TRUE(rig.ok());
  for (const ffglex::FFGLShader& p : rig.system.shapePrograms.programs) EXPECT_TRUE(p.IsReady());
  for (int row = 0; row < kDebrisMaterialCount; ++row) {
    prepare(rig, row, everyPieceAlive());
    rig.system.useBins = false;
    const Image full = rig.composite();
    rig.system.useBins = true;
    const Image fast = rig.composite();
    rig.system.shapePrograms.enabled = false;
    const Image general = rig.composite();
    rig.system.shapePrograms.enabled = true;
    const DebrisMaterial& m = kDebrisMaterials[row];
    EXPECT_EQ(&rig.system.shapePrograms.choose(m, rig.system.debrisCompositeProgram),
              &rig.system.shapePrograms.programs[m.mShape])
        << "row " << row << ": drawn by its shape's program";
    EXPECT_EQ(differingChannels(fast, full), 0) << "row " << row << ": the shape's program";
    EXPECT_EQ(differingChannels(general, full), 0) << "row " << row << ": the general program, binned";
    int shown = 0;  // pieces over the clear right half
    for (int y = 0; y < h; ++y)
      for (int x = w / 2; x < w; ++x) shown += full.at(x, y).w > 0.01f ? 1 : 0;
    EXPECT_GT(shown, 200) << "row " << row << ": the pieces show";
  }
  EXPECT_TRUE(rig.system.binTarget.Exists());
  EXPECT_EQ(rig.system.binTarget.GetWidth(), (w + DebrisSystem::kBinTile - 1) / DebrisSystem::kBinTile);
  EXPECT_TRUE(rig.system.pieceTarget.Exists());
}

// Small pieces on the floor, each far from the others: each contact shadow
// is the only one where it falls, so every float of it across the floor band
// must come from the fast path as from the full loop, out to where the
// Gaussian reaches zero (the bins leave a piece out of the columns beyond).
// The pieces sit at other places within a column and have other sizes, so
// the columns' edges fall all along the shadows' faint tails.
TEST(DebrisCompositeFastPath, LonePiecesOnTheFloorCastTheFullLoopsShadowsToTheLastFloat) {
  REQUIRE_GL();
  constexpr int w = 720, h = 60;  // 12 frame heights wide
  debristest::DebrisRig rig(w, h);
  ASSERT_TRUE(rig.ok());
  debristest::State s = debristest::freeState();
  for (int k = 0; k < 8; ++k) {
    const int i = 20 + 9 * k;
    s[0].at(i, 0) = vec4((372.0f + 42.0f * float(k) + 1.37f * float(k)) / float(w), 0.035f, 0.0f, 0.0f);
    s[1].at(i, 0) = vec4(0.9f, 4.9f, 0.4f, 0.0f);
    s[2].at(i, 0) = vec4(0.009f + 0.0015f * float(k), 5.0f + float(k), 0.0f, 1.0f);
    s[3].at(i, 0) = vec4(0.0f, 0.0f, 0.3f, 0.0f);
  }
  for (int row : {1, 2}) {  // Solid and Leaf Paper lie on the floor
    prepare(rig, row, s);
    rig.system.useBins = false;
    const Image full = rig.composite();
    rig.system.useBins = true;
    const Image fast = rig.composite();
    EXPECT_EQ(differingChannels(fast, full), 0) << "row " << row << ": the lone piece's shadow";
    int shaded = 0, faint = 0;  // pixels of the clear half the shadow reaches, and those below 1/255
    for (int y = 0; y < h; ++y)
      for (int x = w / 2; x < w; ++x) {
        const float a = full.at(x, y).w;
        shaded += a > 0.0f ? 1 : 0;
        faint += a > 0.0f && a < 1.0f / 255.0f ? 1 : 0;
      }
    EXPECT_GT(faint, 0) << "row " << row << ": the shadow's faint tail reaches the clear half";
    EXPECT_GT(shaded, faint) << "row " << row << ": and the shadow shows there";
  }
}

}  // namespace

namespace {

// What a shape's program takes as known of its materials: a branch no
// material of the shape takes falls away, and a material that would take it
// is drawn by the general program instead.
TEST(DebrisShapeFacts, LeaveOutOnlyTheBranchesNoMaterialOfTheShapeTakes) {
  for (int row = 0; row < kDebrisMaterialCount; ++row) {
    const DebrisMaterial& m = kDebrisMaterials[row];
    const DebrisShapeFacts facts = debrisShapeFacts(m.mShape);
    EXPECT_TRUE(facts.fit(m)) << "row " << row << ": its shape's program draws it";
    EXPECT_EQ(facts.snapped, m.mQuant > 0.5f) << "row " << row << ": snapped to a grid only where it is";
  }
  // A gas puff glows by half: never lit like an object. A flake, a polygon,
  // a leaf, a grain and a pixel block are; a droplet, a light point and a
  // spark never are.
  const bool lit[DebrisShapePrograms::kShapes] = {true, true, true, false, false, false, false, true, true};
  for (int shape = 0; shape < DebrisShapePrograms::kShapes; ++shape)
    EXPECT_EQ(debrisShapeFacts(shape).lit, lit[shape]) << "shape " << shape;

  DebrisMaterial dimGas = kDebrisMaterials[5];  // Gas Fire, glowing by less than half: lit
  ASSERT_EQ(dimGas.mShape, 4);
  dimGas.mAdditive = 0.3f;
  EXPECT_TRUE(debrisShapeFactsOf(dimGas).lit);
  EXPECT_FALSE(debrisShapeFacts(4).fit(dimGas)) << "the gas's program leaves out the lighting it needs";
  DebrisMaterial halfGas = dimGas;
  halfGas.mAdditive = 0.5f;  // the edge: glowing by a half is not lit
  EXPECT_TRUE(debrisShapeFacts(4).fit(halfGas));
  DebrisMaterial snappedLeaf = kDebrisMaterials[2];  // Leaf Paper, snapped to a grid
  snappedLeaf.mQuant = 1.0f;
  EXPECT_FALSE(debrisShapeFacts(2).fit(snappedLeaf)) << "the leaf's program leaves out the snapping";
  EXPECT_TRUE(debrisShapeFacts(8).fit(kDebrisMaterials[9])) << "Digital's blocks snap";
  const DebrisShapeFacts everything;
  EXPECT_TRUE(everything.fit(dimGas) && everything.fit(snappedLeaf)) << "a program that keeps every branch fits all";
}

// A dim gas puff (lit, unlike the materials the gas's program was compiled
// for) is given the general program; the glowing one its shape's.
TEST(DebrisShapeFacts, AMaterialUnlikeItsShapesProgramIsGivenTheGeneralOne) {
  REQUIRE_GL();
  debristest::DebrisRig rig(150, 77);
  ASSERT_TRUE(rig.ok());
  DebrisMaterial dimGas = kDebrisMaterials[5];
  dimGas.mAdditive = 0.3f;
  EXPECT_EQ(&rig.system.shapePrograms.choose(dimGas, rig.system.debrisCompositeProgram),
            &rig.system.debrisCompositeProgram)
      << "a dim gas is given the general program, not the gas's unlit one";
  EXPECT_EQ(&rig.system.shapePrograms.choose(kDebrisMaterials[5], rig.system.debrisCompositeProgram),
            &rig.system.shapePrograms.programs[4])
      << "Gas Fire is given the gas's program";
}

}  // namespace
