#include "framework/pass.h"

#include "sdk/ffglex_scoped.h"

namespace fxpass {

void run(GLuint framebuffer, const Viewport& viewport, ffglex::FFGLShader& program,
         const ffglex::FFGLScreenQuad& quad, std::initializer_list<Input> inputs, const Uniforms& uniforms) {
  ffglex::ScopedFBOBinding target(framebuffer);
  glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
  ffglex::ScopedShaderBinding bound(program.GetGLID());
  GLuint unit = 0;
  for (const Input& in : inputs) {
    program.SetInt(in.sampler, int(unit));
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, in.texture);
    ++unit;
  }
  if (uniforms) uniforms(program);
  quad.Draw();
  while (unit-- > 0) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace fxpass
