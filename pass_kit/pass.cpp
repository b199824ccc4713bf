/*
 * Draws a full-screen quad into one framebuffer or several attachments at once. Both run functions
 * bind the target and set the viewport, then share drawWithInputs for the program, textures,
 * uniforms and draw. The scoped bindings last until the end of their function, so everything
 * between sees the target and program bound.
 */
#include "pass_kit/pass.h"

#include <algorithm>

#include "sdk/ffglex_scoped.h"

namespace fxpass {

namespace {

// Binds the inputs to their units and sets their samplers, draws, unbinds.
void drawWithInputs(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad, const Input* inputs,
                    size_t inputCount, const Uniforms& uniforms, const AfterDraw& afterDraw) {
  ffglex::ScopedShaderBinding bound(program.GetGLID());
  GLuint unit = 0;
  for (const Input* in = inputs; in != inputs + inputCount; ++in) {
    // An explicit unit also moves the count on: units -1, 5, -1 become 0, 5, 6.
    if (in->unit >= 0) unit = GLuint(in->unit);
    program.SetInt(in->sampler, int(unit));
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, in->texture);
    ++unit;
  }
  if (uniforms) uniforms(program);
  quad.Draw();
  // Runs while the target, program and input textures are still bound.
  if (afterDraw) afterDraw();
  // Repeats the numbering of the first loop from 0, so the same units are cleared; change both
  // loops together.
  unit = 0;
  for (const Input* in = inputs; in != inputs + inputCount; ++in) {
    if (in->unit >= 0) unit = GLuint(in->unit);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
    ++unit;
  }
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace

void run(GLuint framebuffer, const Viewport& viewport, ffglex::FFGLShader& program,
         const ffglex::FFGLScreenQuad& quad, const Input* inputs, size_t inputCount, const Uniforms& uniforms,
         const AfterDraw& afterDraw) {
  ffglex::ScopedFBOBinding target(framebuffer);
  glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
  drawWithInputs(program, quad, inputs, inputCount, uniforms, afterDraw);
}

void run(const ColourTargets& targets, ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
         const Input* inputs, size_t inputCount, const Uniforms& uniforms) {
  static const GLenum kAttachments[kMaxColourTargets] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1,
                                                         GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3};
  const int count = std::clamp(targets.count, 1, kMaxColourTargets);
  // Must stay bound across both glDrawBuffers calls, since the draw buffer list belongs to the
  // bound framebuffer.
  ffglex::ScopedFBOBinding target(targets.framebuffer);
  glViewport(targets.viewport.x, targets.viewport.y, targets.viewport.width, targets.viewport.height);
  glDrawBuffers(count, kAttachments);
  drawWithInputs(program, quad, inputs, inputCount, uniforms, {});
  glDrawBuffers(1, kAttachments);  // a framebuffer's own default: attachment 0 alone
}

}  // namespace fxpass
