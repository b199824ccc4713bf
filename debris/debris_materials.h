// The debris materials: one constant record per material, handed field by
// field to the debris programs' uniforms of the same names, and the mapping
// from the "Material" option to a row.
#pragma once
#include <cstdint>

struct DebrisMaterial {
  float mG;         // gravity, frame heights / s^2; 0 up to 0.5 floats with a weak random gravity
  float mTau;       // drag time constant of a middle-sized piece, s
  float mInherit;   // share of the body's velocity a piece takes along
  float mPop;       // outward kick off the surface
  float mSpin;      // spin strength
  float mFlutA;     // sideways flutter amplitude
  float mFlutW;     // flutter angular frequency, rad / s
  float mStretch;   // stretch along the velocity
  float mExpand;    // growth over the life
  float mTwinkle;   // flicker mixed in, 0..1
  float mAdditive;  // glowing part of a gas puff
  float mLife;      // base life, s
  float mSizeMin;   // size range, frame heights
  float mSizeMax;
  float mSpawn;     // spawn-rate factor
  float mDrip;      // above 0: drips off the underside of a still body
  float mQuant;     // above 0.5: snapped to a grid of the piece's size
  float mTurb;      // random walk strength
  int32_t mShape;   // 0 flake, 1 polygon, 2 leaf, 3 droplet, 4 gas puff, 5 light point, 6 spark, 7 grain, 8 pixel block
  float mSizeBy;    // how violent movement changes the size (sign: bigger or smaller)
  float mRest;      // restitution
  float mFric;      // friction
  float mCollide;   // 1 collides, 0 passes through everything
};

constexpr int kDebrisMaterialCount = 10;
extern const DebrisMaterial kDebrisMaterials[kDebrisMaterialCount];

// The "Material" option index for a parameter value (nearest integer).
int debrisOptionIndex(float materialValue);
// The material row of an option index: -1 for "None" (0), `autoMaterial` for
// "Auto" (1), row k - 2 for index k from 2; clamped to 0..9.
int debrisMaterialRow(int optionIndex, int autoMaterial);
