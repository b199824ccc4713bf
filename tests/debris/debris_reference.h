// C++ models of the debris programs, written from their definitions: one
// simulation step of a live piece, and the composite of a fixed state.
#pragma once
#include <array>

#include "debris/debris_materials.h"
#include "tests/fields/field_rig.h"

namespace debrisref {

using fieldtest::Image;
using ref::vec2;
using ref::vec3;
using ref::vec4;

// The four stage texels of one piece.
using Piece = std::array<vec4, 4>;

float h21(float a, float b);

struct StepInputs {
  const Image* mask = nullptr;  // r inside, g small blur, b large blur
  const Image* phys = nullptr;  // rg body velocity
  DebrisMaterial material{};
  float collide = 1.0f;  // "Collide" (times the material's own)
  float ground = 1.0f;
  float dt = 1.0f / 60.0f;
  float seed = 1.0f;
  float aspect = 16.0f / 9.0f;
};

// The step of a piece whose life is above 0 (piece index i).
Piece stepLivePiece(const Piece& p, int i, const StepInputs& in);

struct CompositeInputs {
  const Image* picture = nullptr;  // the effect picture, premultiplied
  const Image* atlas = nullptr;    // 384 x 256
  const std::array<Image, 4>* state = nullptr;  // 96 x 1 each
  DebrisMaterial material{};
  float lastDt = 1.0f / 60.0f;
  float aspect = 16.0f / 9.0f;
  float ptime = 0.0f;
};

// The composite's output colour at uv.
vec4 compositeAt(vec2 uv, const CompositeInputs& in);

}  // namespace debrisref
