#include "tests/debris/debris_rig.h"

#include <cmath>

#include "sdk/gl_loader.h"

namespace debristest {

State freeState() { return {Image(96, 1), Image(96, 1), Image(96, 1), Image(96, 1)}; }

Image to8Bit(Image image) {
  auto q = [](float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f; };
  for (vec4& p : image.px) p = vec4(q(p.x), q(p.y), q(p.z), q(p.w));
  return image;
}

DebrisRig::DebrisRig(int width, int height) : width_(width), height_(height) {
  if (!ffglex::ensureGLLoaded()) return;
  quad_.Initialise();
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  ready_ = quad_.IsReady() && system.ensureDebrisResources(width, height) &&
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
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, image.width, image.height, 0, GL_RGBA, GL_FLOAT, image.px.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  textures_.push_back(texture);
  return texture;
}

void DebrisRig::writeTexture(GLuint texture, const Image& image) {
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_FLOAT, image.px.data());
  glBindTexture(GL_TEXTURE_2D, 0);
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
