// What OBS's OpenGL device believes is bound, kept across the plugin's frame.
//
// libobs-opengl remembers what it last bound (program, the texture of each
// unit, framebuffer, viewport) and skips a bind it thinks is in place. The
// plugin hands back the default state, not OBS's, so everything the plugin may
// touch is saved before its call, the context is put into the default state a
// plugin expects (with the host's framebuffer and viewport), and OBS's state
// is put back afterwards.
#pragma once
#include <cstdint>

namespace kobs {

class GLStateGuard {
 public:
  // The units saved and cleared: the plugin's passes use units 0..15.
  static constexpr int kUnits = 16;

  // Saves the current state, then binds `fbo` (draw and read) with the
  // viewport (0, 0, width, height) and the default state for everything else.
  GLStateGuard(unsigned fbo, uint32_t width, uint32_t height);
  // Restores the saved state (once; the destructor restores if not done).
  void restore();
  ~GLStateGuard() { restore(); }
  GLStateGuard(const GLStateGuard&) = delete;
  GLStateGuard& operator=(const GLStateGuard&) = delete;

 private:
  bool restored_ = false;
  int drawFbo_ = 0, readFbo_ = 0, viewport_[4] = {0, 0, 0, 0};
  int program_ = 0, activeTexture_ = 0, vertexArray_ = 0, arrayBuffer_ = 0, pixelPackBuffer_ = 0,
      pixelUnpackBuffer_ = 0, uniformBuffer_ = 0, renderbuffer_ = 0;
  int textures2D_[kUnits] = {}, samplers_[kUnits] = {};
  bool blend_ = false, depthTest_ = false, cullFace_ = false, scissorTest_ = false, stencilTest_ = false,
       framebufferSrgb_ = false;
  int blendSrcRgb_ = 0, blendDstRgb_ = 0, blendSrcAlpha_ = 0, blendDstAlpha_ = 0, blendEquationRgb_ = 0,
      blendEquationAlpha_ = 0, frontFace_ = 0, depthFunc_ = 0;
  unsigned char colourMask_[4] = {1, 1, 1, 1}, depthMask_ = 1;
  int unpackAlignment_ = 4, packAlignment_ = 4, unpackRowLength_ = 0;
};

}  // namespace kobs
