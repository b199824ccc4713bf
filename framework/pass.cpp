/*
 * Draws one full-screen quad into a framebuffer with its textures, uniforms and an optional
 * callback after the draw, then clears the texture units it used.
 */
#include "framework/pass.h"

#include "sdk/ffglex_scoped.h"

namespace fxpass {

void run(GLuint framebuffer, const Viewport& viewport, ffglex::FFGLShader& program,
         const ffglex::FFGLScreenQuad& quad, const Input* inputs, size_t inputCount, const Uniforms& uniforms,
         const AfterDraw& afterDraw) {
  ffglex::ScopedFBOBinding target(framebuffer);
  glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
  ffglex::ScopedShaderBinding bound(program.GetGLID());
  GLuint unit = 0;
  for (const Input* in = inputs; in != inputs + inputCount; ++in) {
    // An explicit unit also moves the count: units -1, 5, -1 bind to 0, 5 and 6.
    if (in->unit >= 0) unit = GLuint(in->unit);
    program.SetInt(in->sampler, int(unit));
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, in->texture);
    ++unit;
  }
  if (uniforms) uniforms(program);
  quad.Draw();
  if (afterDraw) afterDraw();
  // Restarting the count makes the same walk reach exactly the units bound above.
  unit = 0;
  for (const Input* in = inputs; in != inputs + inputCount; ++in) {
    if (in->unit >= 0) unit = GLuint(in->unit);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
    ++unit;
  }
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace fxpass
