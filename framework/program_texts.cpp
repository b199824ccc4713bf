/*
 * Sets the blit text and leaves the other fields as constructed.
 */
#include "framework/program_texts.h"

#include "shader_texts.h"

FXProgramTexts defaultProgramTexts() {
  FXProgramTexts t;
  t.blit = shader_text::blit;
  return t;
}
