/*
 * Manages the textures behind a history that is read from one side and written to the other.
 * create() makes the sides and, for several layers, a framebuffer per side, and nextLayers()
 * offers the side to be written. Creation leaves the index and warm-up alone, so callers restart
 * the warm-up themselves.
 */
#include "fields/ping_pong.h"

#include "fields/colour_layers.h"

namespace fxfields {

bool PingPong::createLayer(int layer, int width, int height, GLenum format, bool cleared) {
  for (int s = 0; s < 2; ++s) {
    ffglex::FFGLFBO& t = sides_[s][layer];
    if (!t.Create(width, height, format)) return false;
    if (cleared) t.Clear();
  }
  return true;
}

bool PingPong::create(int width, int height, GLenum format, bool cleared) {
  for (int layer = 0; layer < layers_; ++layer)
    if (!createLayer(layer, width, height, format, cleared)) return false;
  // A single layer is drawn through its own framebuffer, so a shared one is needed only from two
  // layers up.
  return layers_ < 2 || createLayersFramebuffers();
}

bool PingPong::createLayersFramebuffers() {
  for (int s = 0; s < 2; ++s) {
    const ffglex::FFGLFBO* side[kMaxLayers] = {&sides_[s][0], &sides_[s][1]};
    layersFramebuffer_[s] = framebufferOfLayers(side, layers_);
    if (!layersFramebuffer_[s]) return false;
  }
  return true;
}

fxpass::ColourTargets PingPong::nextLayers() const {
  const ffglex::FFGLFBO& first = sides_[1 - index][0];
  // With index 0 this is side 1, and after flip() it is side 0.
  return fxpass::ColourTargets{layersFramebuffer_[1 - index], layers_,
                               fxpass::Viewport{0, 0, first.GetWidth(), first.GetHeight()}};
}

void PingPong::clear() const {
  for (const auto& side : sides_)
    for (int layer = 0; layer < layers_; ++layer) side[layer].Clear();
}

void PingPong::release() {
  for (auto& side : sides_)
    for (auto& t : side) t.Release();
  for (GLuint& fbo : layersFramebuffer_) {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    fbo = 0;
  }
}

bool PingPong::exists() const {
  for (const auto& side : sides_)
    for (int layer = 0; layer < layers_; ++layer)
      if (!side[layer].Exists()) return false;
  return layers_ < 2 || (layersFramebuffer_[0] != 0 && layersFramebuffer_[1] != 0);
}

}  // namespace fxfields
