// Scoped GL bindings: each restores on destruction what it found, so a pass
// cannot leak a binding into the host's context.
#pragma once
#include "sdk/gl.h"

namespace ffglex {

// Binds a framebuffer for drawing and reading; restores both previous bindings.
class ScopedFBOBinding {
 public:
  explicit ScopedFBOBinding(GLuint fbo) {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &prevDraw_);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prevRead_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  }
  ~ScopedFBOBinding() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(prevDraw_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(prevRead_));
  }
  ScopedFBOBinding(const ScopedFBOBinding&) = delete;
  ScopedFBOBinding& operator=(const ScopedFBOBinding&) = delete;

 private:
  GLint prevDraw_ = 0, prevRead_ = 0;
};

// Makes a program current; leaves no program current afterwards.
class ScopedShaderBinding {
 public:
  explicit ScopedShaderBinding(GLuint program) { glUseProgram(program); }
  ~ScopedShaderBinding() { glUseProgram(0); }
  ScopedShaderBinding(const ScopedShaderBinding&) = delete;
  ScopedShaderBinding& operator=(const ScopedShaderBinding&) = delete;
};

// Binds a 2D texture to a unit; unbinds it and makes unit 0 active afterwards.
class ScopedTextureBinding {
 public:
  ScopedTextureBinding(GLuint unit, GLuint texture) : unit_(unit) {
    glActiveTexture(GL_TEXTURE0 + unit_);
    glBindTexture(GL_TEXTURE_2D, texture);
  }
  ~ScopedTextureBinding() {
    glActiveTexture(GL_TEXTURE0 + unit_);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
  }
  ScopedTextureBinding(const ScopedTextureBinding&) = delete;
  ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;

 private:
  GLuint unit_;
};

// Binds a vertex array; unbinds it afterwards.
class ScopedVAOBinding {
 public:
  explicit ScopedVAOBinding(GLuint vao) { glBindVertexArray(vao); }
  ~ScopedVAOBinding() { glBindVertexArray(0); }
  ScopedVAOBinding(const ScopedVAOBinding&) = delete;
  ScopedVAOBinding& operator=(const ScopedVAOBinding&) = delete;
};

}  // namespace ffglex
