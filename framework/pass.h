// The one way every full-screen pass is drawn: bind the target through a
// scope, set the viewport, bind the program, set every uniform the pass relies
// on (programs are shared between instances), bind the inputs to units 0, 1,
// 2... in order, draw the quad, unbind textures and program.
#pragma once
#include <functional>
#include <initializer_list>

#include "sdk/ffglex_fbo.h"
#include "sdk/ffglex_quad.h"
#include "sdk/ffglex_shader.h"

namespace fxpass {

struct Input {
  const char* sampler;
  GLuint texture;
};

struct Viewport {
  int x = 0, y = 0, width = 0, height = 0;
};

using Uniforms = std::function<void(ffglex::FFGLShader&)>;

// Into any framebuffer (a framework target or the host's), at a viewport.
void run(GLuint framebuffer, const Viewport& viewport, ffglex::FFGLShader& program,
         const ffglex::FFGLScreenQuad& quad, std::initializer_list<Input> inputs, const Uniforms& uniforms = {});

// Into a framework target, over the whole target.
inline void run(const ffglex::FFGLFBO& target, ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                std::initializer_list<Input> inputs, const Uniforms& uniforms = {}) {
  run(target.GetGLID(), Viewport{0, 0, target.GetWidth(), target.GetHeight()}, program, quad, inputs, uniforms);
}

// 1.0 once a temporal pass's warm-up counter has run out, else 0.0.
inline float warm(int warmup) { return warmup < 1 ? 1.0f : 0.0f; }

}  // namespace fxpass
