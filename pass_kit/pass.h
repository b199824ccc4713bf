// The one way every full-screen pass is drawn: bind the target through a
// scope, set the viewport, bind the program, bind the inputs to their units,
// set every uniform the pass relies on (programs are shared between
// instances), draw the quad, unbind textures and program.
#pragma once
#include <cstddef>
#include <functional>
#include <initializer_list>

#include "sdk/ffglex_fbo.h"
#include "sdk/ffglex_quad.h"
#include "sdk/ffglex_shader.h"

namespace fxpass {

struct Input {
  const char* sampler;
  GLuint texture;
  int unit = -1;  // -1: the unit after the previous input's (the first input: 0)
};

struct Viewport {
  int x = 0, y = 0, width = 0, height = 0;
};

// Several colour targets of one size written by one draw: a framebuffer with
// colour attachments 0 .. count - 1, output location k of the program
// writing attachment k.
struct ColourTargets {
  GLuint framebuffer = 0;
  int count = 1;
  Viewport viewport;
};
constexpr int kMaxColourTargets = 4;

using Uniforms = std::function<void(ffglex::FFGLShader&)>;
using AfterDraw = std::function<void()>;

// Into any framebuffer (a framework target or the host's), at a viewport.
void run(GLuint framebuffer, const Viewport& viewport, ffglex::FFGLShader& program,
         const ffglex::FFGLScreenQuad& quad, const Input* inputs, size_t inputCount, const Uniforms& uniforms = {},
         const AfterDraw& afterDraw = {});

// Into every attachment of a framebuffer at once; only that framebuffer's draw
// buffers change, and they are back to attachment 0 alone afterwards.
void run(const ColourTargets& targets, ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
         const Input* inputs, size_t inputCount, const Uniforms& uniforms = {});

inline void run(GLuint framebuffer, const Viewport& viewport, ffglex::FFGLShader& program,
                const ffglex::FFGLScreenQuad& quad, std::initializer_list<Input> inputs,
                const Uniforms& uniforms = {}) {
  run(framebuffer, viewport, program, quad, inputs.begin(), inputs.size(), uniforms);
}

// Into a framework target, over the whole target.
inline void run(const ffglex::FFGLFBO& target, ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                const Input* inputs, size_t inputCount, const Uniforms& uniforms = {}) {
  run(target.GetGLID(), Viewport{0, 0, target.GetWidth(), target.GetHeight()}, program, quad, inputs, inputCount,
      uniforms);
}
inline void run(const ffglex::FFGLFBO& target, ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                std::initializer_list<Input> inputs, const Uniforms& uniforms = {}) {
  run(target, program, quad, inputs.begin(), inputs.size(), uniforms);
}

// 1.0 once a temporal pass's warm-up counter has run out, else 0.0.
inline float warm(int warmup) { return warmup < 1 ? 1.0f : 0.0f; }

}  // namespace fxpass
