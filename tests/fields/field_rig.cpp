/*
 * Runs one fragment shader over float images and reads the result back, with CPU sampling and
 * comparison to check it against. A PassRig compiles its program once and owns the textures and
 * targets it hands out until it is destroyed, so a GL context must be current for its whole life.
 * Usual use is upload, target, then run.
 */
#include "tests/fields/field_rig.h"

#include <algorithm>
#include <cmath>

#include "sdk/gl.h"
#include "shader_texts.h"
#include "tests/support/gl_program.h"
#include "tests/support/gl_texture.h"
#include "tests/support/texel_compare.h"

namespace fieldtest {

// Bilinear filtering with edge texels repeated outwards. Texel centres lie at half steps, hence
// the 0.5: at width 4, uv.x 0.125 returns column 0 exactly and 0.25 mixes columns 0 and 1 equally.
vec4 Image::sample(vec2 uv) const {
  const float x = uv.x * float(width) - 0.5f, y = uv.y * float(height) - 0.5f;
  const float x0 = std::floor(x), y0 = std::floor(y);
  const float fx = x - x0, fy = y - y0;
  auto texel = [&](int i, int j) {
    return at(std::clamp(i, 0, width - 1), std::clamp(j, 0, height - 1));
  };
  const int i = int(x0), j = int(y0);
  return ref::mix(ref::mix(texel(i, j), texel(i + 1, j), fx), ref::mix(texel(i, j + 1), texel(i + 1, j + 1), fx), fy);
}

float channel(const vec4& v, int c) { return c == 0 ? v.x : c == 1 ? v.y : c == 2 ? v.z : v.w; }

float maxDifference(const Image& a, const Image& b, int c, int* whereX, int* whereY) {
  // Images of different size count as infinitely far apart, and whereX and whereY are left
  // untouched.
  if (a.width != b.width || a.height != b.height) return INFINITY;
  const testsupport::Comparison r = testsupport::compareTexels(a.px.data(), b.px.data(), a.px.size(), {}, c);
  // Turns the row by row index into a position: index 7 at width 3 is column 1, row 2.
  if (whereX) *whereX = int(r.worstTexel % size_t(a.width));
  if (whereY) *whereY = int(r.worstTexel / size_t(a.width));
  return r.worst;  // infinite where a NaN is
}

PassRig::PassRig(const char* fragmentText) {
  if (!testsupport::compileProgram(program_, shader_text::passthrough_vertex, fragmentText)) return;
  quad_.Initialise();
}

PassRig::~PassRig() {
  for (auto& t : targets_) t->Release();
  if (!textures_.empty()) glDeleteTextures(GLsizei(textures_.size()), textures_.data());
  program_.FreeGLResources();
  quad_.Release();
}

GLuint PassRig::upload(const Image& image) {
  const GLuint texture = testsupport::uploadFloatTexture(image.width, image.height, image.px.data());
  // The rig deletes this texture in its destructor; callers must not.
  textures_.push_back(texture);
  return texture;
}

void PassRig::update(GLuint texture, const Image& image) {
  testsupport::replaceFloatTexture(texture, image.width, image.height, image.px.data());
}

ffglex::FFGLFBO& PassRig::target(int width, int height, GLenum format) {
  // Held by pointer so that references returned earlier stay valid when the vector grows.
  targets_.push_back(std::make_unique<ffglex::FFGLFBO>());
  ffglex::FFGLFBO& t = *targets_.back();
  GLint viewport[4];
  // The viewport is saved and put back, so making a target leaves the caller's unchanged.
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (t.Create(width, height, format)) t.Clear();
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  return t;
}

Image PassRig::run(ffglex::FFGLFBO& target, std::initializer_list<fxpass::Input> inputs,
                   const fxpass::Uniforms& uniforms) {
  fxpass::run(target, program_, quad_, inputs, uniforms);
  return read(target);
}

void PassRig::run(const fxpass::ColourTargets& targets, std::initializer_list<fxpass::Input> inputs,
                  const fxpass::Uniforms& uniforms) {
  // Reads nothing back; call read() on each target wanted.
  fxpass::run(targets, program_, quad_, inputs.begin(), inputs.size(), uniforms);
}

Image PassRig::read(const ffglex::FFGLFBO& target) {
  Image image(target.GetWidth(), target.GetHeight());
  GLint previous = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target.GetGLID());
  // Row 0 of the image is the bottom row of the target. Channels the format lacks come back as 0,
  // or 1 for alpha.
  glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_FLOAT, image.px.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
  return image;
}

}  // namespace fieldtest
