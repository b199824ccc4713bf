#include "pass_kit/program_texts.h"

#include "shader_texts.h"

FXProgramTexts defaultProgramTexts() {
  FXProgramTexts t;
  t.mask = shader_text::mask;
  t.blur = shader_text::mask_blur;
  t.motion = shader_text::motion;
  t.physics = shader_text::physics;
  t.physicsTaps = shader_text::physics_taps;
  t.stab = shader_text::input_stab;
  t.maskStab = shader_text::mask_stab;
  t.inertiaPre = shader_text::inertia_pre;
  t.reveal = shader_text::reveal;
  t.blit = shader_text::blit;
  return t;
}

FXProgramTexts referenceFieldTexts(FXProgramTexts t) {
  t.mask = shader_text::reference_mask;
  t.blur = shader_text::reference_mask_blur;
  t.motion = shader_text::reference_motion;
  t.physics = shader_text::reference_physics;
  t.physicsTaps = shader_text::reference_physics_taps;
  t.stab = shader_text::reference_input_stab;
  t.maskStab = shader_text::reference_mask_stab;
  t.inertiaPre = shader_text::reference_inertia_pre;
  t.reveal = shader_text::reference_reveal;
  return t;
}
