// The stabilisation stage's targets, at the input's size (capped at the render
// size when rendering reduced): the input stabiliser's and the motion reveal's
// history pairs, and what the stage did in the previous frame.
#pragma once
#include "fields/ping_pong.h"

namespace fxfields {

struct StabilisationSet {
  PingPong stab, reveal;
  // With counted changes: the reveal's changed test counted across, this frame.
  ffglex::FFGLFBO changes;
  int32_t width = 0, height = 0;
  bool stabWasActive = false, revealWasActive = false;

  void release() {
    stab.release();
    reveal.release();
    changes.Release();
    width = height = 0;
    stabWasActive = revealWasActive = false;
  }
};

}  // namespace fxfields
