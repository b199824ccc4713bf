#include "pass_kit/program_texts.h"

#include "shader_texts.h"

FXProgramTexts defaultProgramTexts() {
  FXProgramTexts t;
  t.mask = shader_text::mask;
  t.blur = shader_text::mask_blur;
  t.motion = shader_text::motion;
  t.physics = shader_text::physics;
  t.physicsTaps = shader_text::physics_taps;
  t.physicsGradients = shader_text::physics_gradients;
  t.stab = shader_text::input_stab;
  t.maskStab = shader_text::mask_stab;
  t.inertiaPre = shader_text::inertia_pre;
  t.inertiaTiles = shader_text::inertia_tiles;
  t.reveal = shader_text::reveal;
  t.blit = shader_text::blit;
  t.discTaps = shader_text::disc_taps;
  return t;
}

FXProgramTexts referenceFieldTexts(FXProgramTexts t) {
  t.blur = shader_text::reference_mask_blur;
  t.physicsGradients = nullptr;  // the physics window reads the signal at every tap
  t.inertiaTiles = nullptr;      // the main pass draws its inertia disc at every pixel
  // the other analysis texts are their own reference
  return t;
}
