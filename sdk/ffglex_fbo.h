#pragma once
#include "sdk/gl.h"

namespace ffglex {

// A render target: a framebuffer with one 2D RGBA texture at colour attachment
// 0, linear filtering, clamp-to-edge, no depth. A framebuffer id of 0 means absent.
class FFGLFBO {
 public:
  FFGLFBO() = default;
  ~FFGLFBO() = default;  // released explicitly with a context current
  FFGLFBO(const FFGLFBO&) = delete;
  FFGLFBO& operator=(const FFGLFBO&) = delete;

  // Storage without data: unsigned bytes for GL_RGBA8, floats otherwise.
  // Fails, leaving nothing behind, when the framebuffer is not complete.
  bool Create(int width, int height, GLenum internalFormat);
  void Release();
  // Clears to (0, 0, 0, 0); the caller saves and restores the viewport.
  void Clear() const;

  bool Exists() const { return fbo_ != 0; }
  GLuint GetGLID() const { return fbo_; }
  GLuint GetTextureID() const { return texture_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  GLenum GetFormat() const { return format_; }

 private:
  GLuint fbo_ = 0, texture_ = 0;
  int width_ = 0, height_ = 0;
  GLenum format_ = 0;
};

}  // namespace ffglex
