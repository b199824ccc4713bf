// The host side of one simulation step: four passes of the simulation
// program, one per stage texture of the write half, all reading the read half.
#include <cmath>

#include "debris/debris_system.h"

namespace {

// mCollide is left out here because simulateDebris sets it itself, scaled by the frame's collide
// value.
void setSimulationMaterial(ffglex::FFGLShader& p, const DebrisMaterial& m) {
  p.Set("mSizeBy", m.mSizeBy);
  p.Set("mRest", m.mRest);
  p.Set("mFric", m.mFric);
  p.Set("mG", m.mG);
  p.Set("mTau", m.mTau);
  p.Set("mInherit", m.mInherit);
  p.Set("mPop", m.mPop);
  p.Set("mSpin", m.mSpin);
  p.Set("mLife", m.mLife);
  p.Set("mSizeMin", m.mSizeMin);
  p.Set("mSizeMax", m.mSizeMax);
  p.Set("mSpawn", m.mSpawn);
  p.Set("mDrip", m.mDrip);
  p.Set("mTurb", m.mTurb);
}

}  // namespace

// The modulo keeps the seed below about 6164, where a float still holds a useful fraction. Step 1
// gives 1.61803, and the sequence repeats after 9973 steps.
float debrisSeed(uint32_t frame) { return float(frame % 9973u) * 0.61803f + 1.0f; }

void DebrisSystem::simulateDebris(const ffglex::FFGLScreenQuad& quad, const DebrisFrameInputs& in) {
  if (!debrisSimProgram.IsReady() || !state.exists() || !debrisTarget) return;
  aspect_ = debrisHeight < 1 ? 1.7778f : float(debrisWidth) / float(debrisHeight);
  stepDt_ = in.dt;
  // A row of -1, which debrisMaterialRow returns for "None", becomes 0, so the table index stays
  // in range.
  row_ = in.materialRow < 0 ? 0 : in.materialRow >= kDebrisMaterialCount ? kDebrisMaterialCount - 1 : in.materialRow;
  // Below 4096 a float resolves about 0.00024 s, so adding a step of 1/60 s stays accurate however
  // long the instance runs.
  ptime = std::fmod(ptime + in.dt, 4096.0f);
  ++debrisFrame;  // wraps at 2^32
  const float seed = debrisSeed(debrisFrame);
  const DebrisMaterial& m = kDebrisMaterials[row_];
  const auto& read = state.stages[debrisReadSet];
  auto& write = state.stages[1 - debrisReadSet];

  // Each pass writes one stage texture and reads only the old half, so the pass for stage 3 still
  // sees the positions from before this step, and no pass samples the texture it draws into.
  for (int s = 0; s < DebrisState::kStages; ++s) {
    draw(write[s], debrisSimProgram, quad,
         {{"fxTex", debrisTarget->target.GetTextureID()},
          {"s0Tex", read[0].GetTextureID()},
          {"s1Tex", read[1].GetTextureID()},
          {"s2Tex", read[2].GetTextureID()},
          {"physTex", in.physField},
          {"fieldTex", in.maskField},
          {"motionTex", in.motionField},
          {"s3Tex", read[3].GetTextureID()}},
         [&](ffglex::FFGLShader& p) {
           p.Set("useMotion", in.useMotion ? 1.0f : 0.0f);
           setSimulationMaterial(p, m);
           // A product, so a material with mCollide 0 passes through everything whatever the
           // option says.
           p.Set("mCollide", in.collide * m.mCollide);
           p.Set("mFloor", in.ground);
           p.Set("dt", in.dt);
           p.Set("amount", in.amount);
           p.Set("inertia", in.inertia);
           p.Set("seed", seed);
           // The four passes share one program; this number is what tells them apart.
           p.Set("stage", float(s));
           p.Set("aspect", aspect_);
         });
  }
  // The read half stays current until the atlas of the write half is made.
}
