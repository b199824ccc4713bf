// The stage "stab": under a "Person" scope with edge smoothing, or with motion
// reveal active, the input's alpha is smoothed over time and the reveal's
// history kept. The smoothed picture replaces the input for every later pass.
#pragma once
#include "fields/field_pass.h"
#include "sdk/ffgl_abi.h"

namespace fxfields {

// Runs the stage and updates frame.currentInput; the host's texture goes on
// as it is when the stage is off or its targets cannot be made.
void runStabilisationStage(const FFGLTextureStruct& input, FieldPrograms& programs, const FXProgramTexts& texts,
                           const ffglex::FFGLScreenQuad& quad, FieldFrame& frame);

}  // namespace fxfields
