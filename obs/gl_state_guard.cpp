/*
 * Lets foreign GL code run inside a host that tracks its own GL state. The constructor reads the
 * current bindings and switches into members, then puts the context into GL's default state with
 * the given framebuffer and viewport; restore() writes the saved values back. Both need the same
 * context current. The two lists must stay in step: a state that is reset but not saved would stay
 * changed for the host.
 */
#include "obs/gl_state_guard.h"

#include "host/gl.h"

namespace kobs {

namespace {
int geti(GLenum name) {
  GLint v = 0;
  glGetIntegerv(name, &v);
  return v;
}
void setCap(GLenum cap, bool on) {
  if (on) glEnable(cap);
  else glDisable(cap);
}
}  // namespace

GLStateGuard::GLStateGuard(unsigned fbo, uint32_t width, uint32_t height) {
  drawFbo_ = geti(GL_DRAW_FRAMEBUFFER_BINDING);
  readFbo_ = geti(GL_READ_FRAMEBUFFER_BINDING);
  glGetIntegerv(GL_VIEWPORT, viewport_);
  program_ = geti(GL_CURRENT_PROGRAM);
  // Read before the loop below, which moves the active unit.
  activeTexture_ = geti(GL_ACTIVE_TEXTURE);
  // The element array binding belongs to the vertex array object, so it comes back with it and
  // needs no entry of its own.
  vertexArray_ = geti(GL_VERTEX_ARRAY_BINDING);
  arrayBuffer_ = geti(GL_ARRAY_BUFFER_BINDING);
  pixelPackBuffer_ = geti(GL_PIXEL_PACK_BUFFER_BINDING);
  pixelUnpackBuffer_ = geti(GL_PIXEL_UNPACK_BUFFER_BINDING);
  uniformBuffer_ = geti(GL_UNIFORM_BUFFER_BINDING);
  renderbuffer_ = geti(GL_RENDERBUFFER_BINDING);
  // The 2D texture query answers for the active unit, so each unit is selected in turn. Samplers
  // are unbound too, because a bound sampler overrides the texture's own filter and wrap settings.
  // Units from kUnits upward are not covered.
  for (int u = 0; u < kUnits; ++u) {
    glActiveTexture(GLenum(GL_TEXTURE0 + u));
    textures2D_[u] = geti(GL_TEXTURE_BINDING_2D);
    samplers_[u] = geti(GL_SAMPLER_BINDING);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindSampler(GLuint(u), 0);
  }
  glActiveTexture(GL_TEXTURE0);
  blend_ = glIsEnabled(GL_BLEND);
  depthTest_ = glIsEnabled(GL_DEPTH_TEST);
  cullFace_ = glIsEnabled(GL_CULL_FACE);
  scissorTest_ = glIsEnabled(GL_SCISSOR_TEST);
  stencilTest_ = glIsEnabled(GL_STENCIL_TEST);
  framebufferSrgb_ = glIsEnabled(GL_FRAMEBUFFER_SRGB);
  blendSrcRgb_ = geti(GL_BLEND_SRC_RGB);
  blendDstRgb_ = geti(GL_BLEND_DST_RGB);
  blendSrcAlpha_ = geti(GL_BLEND_SRC_ALPHA);
  blendDstAlpha_ = geti(GL_BLEND_DST_ALPHA);
  blendEquationRgb_ = geti(GL_BLEND_EQUATION_RGB);
  blendEquationAlpha_ = geti(GL_BLEND_EQUATION_ALPHA);
  frontFace_ = geti(GL_FRONT_FACE);
  depthFunc_ = geti(GL_DEPTH_FUNC);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  for (int i = 0; i < 4; ++i) colourMask_[i] = mask[i];
  // The depth mask is a single value, so it lands in the first element.
  glGetBooleanv(GL_DEPTH_WRITEMASK, mask);
  depthMask_ = mask[0];
  unpackAlignment_ = geti(GL_UNPACK_ALIGNMENT);
  packAlignment_ = geti(GL_PACK_ALIGNMENT);
  unpackRowLength_ = geti(GL_UNPACK_ROW_LENGTH);

  // The default state, with the host's framebuffer and viewport.
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(0, 0, GLsizei(width), GLsizei(height));
  glUseProgram(0);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // With a pixel buffer bound, GL reads the pointers in texture uploads and readbacks as offsets
  // into that buffer.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glBlendFunc(GL_ONE, GL_ZERO);
  glBlendEquation(GL_FUNC_ADD);
  glFrontFace(GL_CCW);
  glDepthFunc(GL_LESS);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  // These are GL's initial values: at alignment 4, a row of 5 one-byte pixels takes 8 bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Works once; a second call returns early, so it cannot overwrite state the host has set since.
void GLStateGuard::restore() {
  if (restored_) return;
  restored_ = true;
  // The constructor bound both framebuffer targets to one object, but the host may have had
  // different ones.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFbo_));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFbo_));
  glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
  glUseProgram(GLuint(program_));
  glBindVertexArray(GLuint(vertexArray_));
  glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer_));
  glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(pixelPackBuffer_));
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(pixelUnpackBuffer_));
  glBindBuffer(GL_UNIFORM_BUFFER, GLuint(uniformBuffer_));
  glBindRenderbuffer(GL_RENDERBUFFER, GLuint(renderbuffer_));
  for (int u = 0; u < kUnits; ++u) {
    glActiveTexture(GLenum(GL_TEXTURE0 + u));
    glBindTexture(GL_TEXTURE_2D, GLuint(textures2D_[u]));
    glBindSampler(GLuint(u), GLuint(samplers_[u]));
  }
  // Has to follow the loop, which leaves the last unit active.
  glActiveTexture(GLenum(activeTexture_));
  setCap(GL_BLEND, blend_);
  setCap(GL_DEPTH_TEST, depthTest_);
  setCap(GL_CULL_FACE, cullFace_);
  setCap(GL_SCISSOR_TEST, scissorTest_);
  setCap(GL_STENCIL_TEST, stencilTest_);
  setCap(GL_FRAMEBUFFER_SRGB, framebufferSrgb_);
  // The host may blend colour and alpha differently, so the factors and equations go back
  // separately.
  glBlendFuncSeparate(GLenum(blendSrcRgb_), GLenum(blendDstRgb_), GLenum(blendSrcAlpha_), GLenum(blendDstAlpha_));
  glBlendEquationSeparate(GLenum(blendEquationRgb_), GLenum(blendEquationAlpha_));
  glFrontFace(GLenum(frontFace_));
  glDepthFunc(GLenum(depthFunc_));
  glColorMask(colourMask_[0], colourMask_[1], colourMask_[2], colourMask_[3]);
  glDepthMask(depthMask_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment_);
  glPixelStorei(GL_PACK_ALIGNMENT, packAlignment_);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRowLength_);
}

}  // namespace kobs
