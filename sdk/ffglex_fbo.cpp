/*
 * Builds, clears and frees an offscreen colour target. Create, Clear and Release need the owning
 * GL context current, and after a failed Create the object is as empty as a new one.
 */
#include "sdk/ffglex_fbo.h"

#include "sdk/ffglex_scoped.h"

namespace ffglex {

bool FFGLFBO::Create(int width, int height, GLenum internalFormat) {
  // Comes before the size check, so a rejected size still frees the old target.
  Release();
  if (width <= 0 || height <= 0) return false;
  glGenTextures(1, &texture_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture_);
  const GLenum pixelType = internalFormat == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT;
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, GL_RGBA, pixelType, nullptr);
  // The default minifying filter expects mipmaps; with only level 0 allocated, the texture would
  // be incomplete without this line.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);

  glGenFramebuffers(1, &fbo_);
  bool complete;
  {
    ScopedFBOBinding bind(fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  if (!complete) {
    Release();
    return false;
  }
  width_ = width;
  height_ = height;
  format_ = internalFormat;
  return true;
}

void FFGLFBO::Release() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (texture_) glDeleteTextures(1, &texture_);
  // Zeroed ids make a second Release do nothing.
  fbo_ = texture_ = 0;
  width_ = height_ = 0;
  format_ = 0;
}

void FFGLFBO::Clear() const {
  if (!fbo_) return;
  ScopedFBOBinding bind(fbo_);
  glViewport(0, 0, width_, height_);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace ffglex
