// The framework's parameters resolved to handles once, when SetupFX has
// declared them, so a frame reads them without looking names up (and a
// misspelt name cannot compile into a silent 0).
#pragma once
#include "pass_kit/frame_settings.h"
#include "sdk/ffglqs_params.h"

namespace fxframe {

struct ParamHandles {
  const ffglqs::Param *motionMode = nullptr, *motion = nullptr, *motionSens = nullptr, *motionDecay = nullptr;
  const ffglqs::Param *debris = nullptr, *collide = nullptr, *ground = nullptr, *material = nullptr;
  const ffglqs::Param *edgeSmooth = nullptr, *inertia = nullptr;
  const ffglqs::Param *scope = nullptr, *maskSource = nullptr, *lumaKey = nullptr, *renderScale = nullptr;

  // The render values of this frame; an absent parameter reads 0.
  ParamValues read() const;
};

}  // namespace fxframe
