// The piece state of the debris, double-buffered: two halves, each with four
// 96 x 1 GL_RGBA32F stage textures (piece i is texel (i, 0)) and one
// 384 x 256 GL_RGBA8 atlas of birth snapshots, every texture with its own
// framebuffer.
//   stage 0: position x, y, velocity x, y
//   stage 1: life, gravity, angle, spin
//   stage 2: size, phase, spawned, life scale
//   stage 3: depth z, depth velocity, tilt, tilt speed
#pragma once
#include <functional>

#include "sdk/ffglex_fbo.h"

struct DebrisState {
  static constexpr int kPieces = 96;
  static constexpr int kStages = 4;
  static constexpr int kAtlasColumns = 12, kAtlasRows = 8, kTileSize = 32;
  static constexpr int kAtlasWidth = kAtlasColumns * kTileSize, kAtlasHeight = kAtlasRows * kTileSize;

  ffglex::FFGLFBO stages[2][kStages];
  ffglex::FFGLFBO atlas[2];

  // Makes one texture; the default is the render-target utility, tests
  // replace it to make a creation fail on purpose.
  using TargetMaker = std::function<bool(ffglex::FFGLFBO&, int width, int height, GLenum format)>;

  // All ten made, or none: a partly made set is released again, so a later
  // frame starts over. Every texture starts as (0, 0, 0, 0), every piece free.
  // Leaves the viewport as it found it.
  bool create(const TargetMaker& make);
  bool exists() const;
  void release();
};
