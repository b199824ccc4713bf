// C++ models of the analysis field passes, texel for texel: what each pass
// should write, computed in single precision from the same inputs the GPU
// samples.
#pragma once
#include "tests/fields/field_rig.h"

namespace fieldtest {

// Every pass draws one fragment per target texel, at the texel's centre.
template <class F>
Image perTexel(int width, int height, F f) {
  Image out(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.at(x, y) = f(out.centre(x, y));
  return out;
}

float luma(vec3 c);

struct MaskUniforms {
  vec2 maxUV{1.0f, 1.0f};
  float maskMode = 0.0f;
  float lumaKey = 0.5f;
};
Image maskPass(const Image& input, int width, int height, const MaskUniforms& u);

// One run of the blur: dir is one texel along the axis, passIndex 0 or 1.
Image blurPass(const Image& src, vec2 dir, float passIndex);

Image maskStabPass(const Image& cur, const Image& prev, float amin, float warm);
Image inputStabPass(const Image& input, const Image& prev, float amin, float warm);

struct MotionUniforms {
  vec2 maxUV{1.0f, 1.0f};
  float sens = 0.5f;
  float decay = 0.92f;
  float warm = 1.0f;
};
Image motionPass(const Image& input, const Image& prev, int width, int height, const MotionUniforms& u);

struct RevealUniforms {
  float thr = 0.085f;
  float decay = 0.92f;
  float warm = 1.0f;
};
Image revealPass(const Image& cur, const Image& prev, const Image& hist, const RevealUniforms& u);

struct PhysicsUniforms {
  float dt = 1.0f / 60.0f;
  float warm = 1.0f;
  float inertia = 1.0f;
};
// Both runs of the physics pass: stage 0 into *spring, stage 1 into *body.
void physicsPass(const Image& field, const Image& phys, const Image& physV, const PhysicsUniforms& u, Image* body,
                 Image* spring);

Image inertiaPrePass(const Image& phys, float aspYX);

}  // namespace fieldtest
