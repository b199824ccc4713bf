// Evaluates functions of the common shader library on the GPU.
//
// A probe is GLSL text defining `vec4 probe(vec4 a, vec4 b)`. It is compiled
// into a fragment program laid out like the effect's main program: quickstart
// header, parameter uniforms, switches, wrapper declarations, guarded maths,
// then the safe-math rewrite of (common library + probe + a small main). The
// main calls probe once per output texel with the i-th entries of two input
// arrays and writes the result to an RGBA32F target, which is read back.
#pragma once
#include <string>
#include <vector>

#include "sdk/ffglex_shader.h"
#include "tests/reference/shader_reference.h"

namespace shadertest {

// Every uniform and field the library reads comes from a ref::Uniforms, so a
// test sets one record and the GPU and the reference see the same values.
class ShaderEval {
 public:
  explicit ShaderEval(const std::string& probeText);
  ~ShaderEval();
  ShaderEval(const ShaderEval&) = delete;
  ShaderEval& operator=(const ShaderEval&) = delete;

  bool ok() const { return program_.IsReady(); }
  const std::string& log() const { return log_; }

  // probe(a[i], b[i]) for every i; b may be empty (zeros) or as long as a.
  // Leaves no binding behind: framebuffer, program, VAO and the texture units
  // it used are back to 0, the viewport as it was.
  std::vector<ref::vec4> run(const ref::Uniforms& u, const std::vector<ref::vec4>& a,
                             const std::vector<ref::vec4>& b = {});

  // The fragment source as compiled, for diagnostics.
  const std::string& fragmentSource() const { return fragment_; }

 private:
  std::string fragment_;
  std::string log_;
  ffglex::FFGLShader program_;
};

// A width x height RGBA32F texture (rows from the bottom) with linear
// filtering and mirrored-repeat wrapping. For coordinates in [0, 1] that
// samples exactly as clamp-to-edge does (the framework's targets, and the
// reference); outside it mirrors the picture instead of repeating the edge,
// so a shader read that forgets to clamp its coordinate shows up. Caller
// deletes it.
GLuint makeTexture(const ref::Sampler2D& s);

}  // namespace shadertest
