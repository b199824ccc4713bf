// The stabilisation stage's targets, at the input's size (capped at the render
// size when rendering reduced): the input stabiliser's and the motion reveal's
// history pairs, and what the stage did in the previous frame.
#pragma once
#include "fields/colour_layers.h"
#include "fields/ping_pong.h"

namespace fxfields {

struct StabilisationSet {
  PingPong stab, reveal;
  // With changed positions: the reveal's changed test at each pixel, this
  // frame (RGBA8: llvmpipe fetches an R8 texel more slowly than an RGBA8
  // one), and for each side of `stab` a framebuffer holding that side at
  // attachment 0 and `changes` at 1, so the stabiliser writes both.
  ffglex::FFGLFBO changes;
  GLuint stabWithChanges[2] = {0, 0};
  int32_t width = 0, height = 0;
  bool stabWasActive = false, revealWasActive = false;

  // Makes `changes` and both framebuffers at the stabiliser's size; false
  // leaves whatever could be made (releaseChanges drops it).
  bool createChanges();
  bool changesExist() const { return changes.Exists() && stabWithChanges[0] && stabWithChanges[1]; }
  // The side the stabiliser writes next, with the changes.
  fxpass::ColourTargets nextWithChanges() const;
  void releaseChanges();

  void release() {
    stab.release();
    reveal.release();
    releaseChanges();
    width = height = 0;
    stabWasActive = revealWasActive = false;
  }
};

}  // namespace fxfields
