// Runs one framework pass program on its own on the test context: fixture
// textures in, a small target of the format the frame driver gives the pass,
// the result read back as floats.
#pragma once
#include <initializer_list>
#include <memory>
#include <vector>

#include "pass_kit/pass.h"
#include "sdk/ffglex_fbo.h"
#include "sdk/ffglex_quad.h"
#include "sdk/ffglex_shader.h"
#include "tests/reference/glsl_math.h"

namespace fieldtest {

using ref::vec2;
using ref::vec3;
using ref::vec4;

// A picture or field on the CPU, RGBA floats, rows from the bottom like GL's.
struct Image {
  int width = 0, height = 0;
  std::vector<vec4> px;

  Image() = default;
  Image(int w, int h, vec4 fill = vec4(0.0f)) : width(w), height(h), px(size_t(w) * size_t(h), fill) {}
  vec4& at(int x, int y) { return px[size_t(y) * size_t(width) + size_t(x)]; }
  const vec4& at(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
  // The uv of texel (x, y)'s centre.
  vec2 centre(int x, int y) const { return {(float(x) + 0.5f) / float(width), (float(y) + 0.5f) / float(height)}; }
  // GL's linear filtering with clamp-to-edge at uv, as the targets sample.
  vec4 sample(vec2 uv) const;
};

// Per-channel accessor, 0..3 = r, g, b, a.
float channel(const vec4& v, int c);

// Largest absolute difference of one channel (or all four when c is -1)
// between two images of the same size; the texel where it occurs is stored in
// *where when given.
float maxDifference(const Image& a, const Image& b, int c = -1, int* whereX = nullptr, int* whereY = nullptr);

class PassRig {
 public:
  // Compiles the pass text with the framework's pass-through vertex text.
  explicit PassRig(const char* fragmentText);
  ~PassRig();
  PassRig(const PassRig&) = delete;
  PassRig& operator=(const PassRig&) = delete;

  bool ok() const { return program_.IsReady() && quad_.IsReady(); }

  // A fixture texture with linear filtering and clamp-to-edge like the
  // framework's targets. Float storage, so the reference sees exactly the
  // values the pass samples. Released with the rig.
  GLuint upload(const Image& image);
  // Replaces the content of a texture made by upload (same size).
  void update(GLuint texture, const Image& image);

  // A target made like the frame driver's (GL_RGBA16F fields, GL_RGBA8
  // pictures), cleared to 0. Released with the rig.
  ffglex::FFGLFBO& target(int width, int height, GLenum format);

  // Draws the pass into the target the one way every pass is drawn, and reads
  // the target back.
  Image run(ffglex::FFGLFBO& target, std::initializer_list<fxpass::Input> inputs, const fxpass::Uniforms& uniforms);
  // Draws the pass into every colour attachment of a framebuffer at once.
  void run(const fxpass::ColourTargets& targets, std::initializer_list<fxpass::Input> inputs,
           const fxpass::Uniforms& uniforms);
  static Image read(const ffglex::FFGLFBO& target);

 private:
  ffglex::FFGLShader program_;
  ffglex::FFGLScreenQuad quad_;
  std::vector<GLuint> textures_;
  std::vector<std::unique_ptr<ffglex::FFGLFBO>> targets_;
};

}  // namespace fieldtest
