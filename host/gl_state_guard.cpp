#include "host/gl_state_guard.h"

#include <cstddef>

#include "host/gl.h"
#include "host/gl_state_fields.h"

namespace host {

GLStateGuard::GLStateGuard(unsigned fbo, uint32_t width, uint32_t height) {
  drawFbo_ = glInteger(GL_DRAW_FRAMEBUFFER_BINDING);
  readFbo_ = glInteger(GL_READ_FRAMEBUFFER_BINDING);
  glGetIntegerv(GL_VIEWPORT, viewport_);
  const std::vector<GLStateField>& fields = glStateFields();
  fields_.reserve(fields.size());
  for (const GLStateField& f : fields) fields_.push_back(f.read());

  // Every unit emptied (only what is bound is touched: most units hold nothing).
  const std::vector<GLTextureTarget>& targets = glTextureTargets();
  const int units = glTextureUnits();
  textures_.reserve(std::size_t(units) * (targets.size() + 1));
  for (int u = 0; u < units; ++u) {
    glActiveTexture(GLenum(GL_TEXTURE0 + u));
    for (const GLTextureTarget& t : targets) {
      const int bound = glInteger(t.binding);
      textures_.push_back(bound);
      if (bound) glBindTexture(t.target, 0);
    }
    const int sampler = glInteger(GL_SAMPLER_BINDING);
    textures_.push_back(sampler);
    if (sampler) glBindSampler(GLuint(u), 0);
  }

  glActiveTexture(GL_TEXTURE0);

  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(0, 0, GLsizei(width), GLsizei(height));
  // Read again before each write: the vertex array's change carries its element buffer.
  for (const GLStateField& f : fields)
    if (f.read() != f.defaultValue) f.write(f.defaultValue);
}

void GLStateGuard::restore() {
  if (restored_) return;
  restored_ = true;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFbo_));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFbo_));
  glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
  const std::vector<GLTextureTarget>& targets = glTextureTargets();
  const std::size_t perUnit = targets.size() + 1;
  // Every unit as it was, whatever the call left there.
  for (std::size_t u = 0; u * perUnit < textures_.size(); ++u) {
    const int* saved = &textures_[u * perUnit];
    glActiveTexture(GLenum(GL_TEXTURE0 + u));
    for (std::size_t k = 0; k < targets.size(); ++k)
      if (glInteger(targets[k].binding) != saved[k]) glBindTexture(targets[k].target, GLuint(saved[k]));
    if (glInteger(GL_SAMPLER_BINDING) != saved[targets.size()]) glBindSampler(GLuint(u), GLuint(saved[targets.size()]));
  }
  // The fields last, in order: the vertex array before its element buffer,
  // the active unit after the walk over the units.
  const std::vector<GLStateField>& fields = glStateFields();
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].read() != fields_[i]) fields[i].write(fields_[i]);
}

}  // namespace host
