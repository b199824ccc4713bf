/*
 * Compiles a copy program once and keeps a target matching the field's size; compile and ensure
 * must both succeed before draw, which uses their results directly.
 */
#include "framework/disc_taps.h"

#include "pass_kit/pass.h"
#include "shader_texts.h"

namespace fxmain {

ProgramSource DiscTaps::programSource(const char* fragmentText) {
  return {"disc taps", shader_text::passthrough_vertex, fragmentText};
}

bool DiscTaps::compile(const char* fragmentText) {
  const ProgramSource p = programSource(fragmentText);
  // A ready program is kept, so different text has no effect until release.
  return program_.IsReady() || program_.Compile(p.vertex.c_str(), p.fragment.c_str());
}

bool DiscTaps::ensure(int width, int height) {
  if (target_.Exists() && target_.GetWidth() == width && target_.GetHeight() == height) return true;
  // A remade target holds no copy until draw runs.
  return target_.Create(width, height, GL_RG16F);
}

void DiscTaps::draw(const ffglex::FFGLScreenQuad& quad, GLuint physField) {
  fxpass::run(target_, program_, quad, {{"physTex", physField, 0}});
}

void DiscTaps::release() {
  program_.FreeGLResources();
  target_.Release();
}

}  // namespace fxmain
