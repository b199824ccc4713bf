/*
 * Drives a DebrisSystem directly on the GL context: fixtures are written into its textures, a step
 * or composite runs, and the result is read back as images. State and atlas access goes through
 * debrisReadSet at the time of the call, so what is written before a step is its input and what is
 * read afterwards its output. The context must be current for the rig's whole life, destructor
 * included.
 */
#include "tests/debris/debris_rig.h"

#include <cmath>

#include "sdk/gl_loader.h"
#include "tests/support/gl_texture.h"

namespace debristest {

State freeState() { return {Image(96, 1), Image(96, 1), Image(96, 1), Image(96, 1)}; }

Image to8Bit(Image image) {
  // Clamps first, then rounds to the nearest of 256 levels: 0.5 gives 127.5, rounds to 128 and
  // comes back as 128/255, about 0.502.
  auto q = [](float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f; };
  for (vec4& p : image.px) p = vec4(q(p.x), q(p.y), q(p.z), q(p.w));
  return image;
}

DebrisRig::DebrisRig(int width, int height) : width_(width), height_(height) {
  // Leaves ready_ false, so ok() reports the failure before any GL call is made.
  if (!ffglex::ensureGLLoaded()) return;
  quad_.Initialise();
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The chain stops at the first failure, so output_ is created only once the system's programs
  // and resources are ready.
  ready_ = quad_.IsReady() && system.buildProgramsNow() && system.ensureDebrisResources(width, height) &&
           output_.Create(width, height, GL_RGBA32F);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

DebrisRig::~DebrisRig() {
  system.releaseDebris();
  output_.Release();
  quad_.Release();
  if (!textures_.empty()) glDeleteTextures(GLsizei(textures_.size()), textures_.data());
}

GLuint DebrisRig::upload(const Image& image) {
  const GLuint texture = testsupport::uploadFloatTexture(image.width, image.height, image.px.data());
  // The rig owns the texture from here; callers must not delete it.
  textures_.push_back(texture);
  return texture;
}

void DebrisRig::writeTexture(GLuint texture, const Image& image) {
  testsupport::replaceFloatTexture(texture, image.width, image.height, image.px.data());
}

void DebrisRig::writeState(const State& state) {
  for (int s = 0; s < 4; ++s) writeTexture(system.state.stages[system.debrisReadSet][s].GetTextureID(), state[size_t(s)]);
}

void DebrisRig::writeAtlas(const Image& atlas) {
  writeTexture(system.state.atlas[system.debrisReadSet].GetTextureID(), atlas);
}

void DebrisRig::writePicture(const Image& picture) { writeTexture(system.debrisTarget->target.GetTextureID(), picture); }

State DebrisRig::readState() const {
  State s;
  for (int k = 0; k < 4; ++k) s[size_t(k)] = fieldtest::PassRig::read(system.state.stages[system.debrisReadSet][k]);
  return s;
}

Image DebrisRig::readAtlas() const { return fieldtest::PassRig::read(system.state.atlas[system.debrisReadSet]); }

void DebrisRig::step(const DebrisFrameInputs& in) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  system.simulateDebris(quad_, in);
  system.refreshDebrisAtlas(quad_);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

Image DebrisRig::composite() {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  system.compositeDebris(quad_, output_.GetGLID(), fxpass::Viewport{0, 0, width_, height_});
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  return fieldtest::PassRig::read(output_);
}

}  // namespace debristest
