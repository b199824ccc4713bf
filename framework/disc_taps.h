// The inertia disc's own copy of the spring displacement: the physics field's
// two displacement channels in a two-channel half-float target of the field's
// size, drawn before the main pass on frames that take the per-pixel disc.
// The main program's nine filtered disc reads fetch and filter two channels
// instead of four and read the very values (shaders/disc_taps.glsl).
#pragma once
#include "pass_kit/program_source.h"
#include "sdk/ffglex_fbo.h"
#include "sdk/ffglex_quad.h"
#include "sdk/ffglex_shader.h"

namespace fxmain {

class DiscTaps {
 public:
  // The copy's program from its text, at initialisation.
  bool compile(const char* fragmentText);
  // The target at the field's size, made again when that changes.
  bool ensure(int width, int height);
  // Copies the displacement of `physField` (a field of the target's size).
  void draw(const ffglex::FFGLScreenQuad& quad, GLuint physField);
  GLuint texture() const { return target_.GetTextureID(); }
  void release();

  static ProgramSource programSource(const char* fragmentText);

 private:
  ffglex::FFGLShader program_;
  ffglex::FFGLFBO target_;
};

}  // namespace fxmain
