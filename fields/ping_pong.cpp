#include "fields/ping_pong.h"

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
  return true;
}

void PingPong::release() {
  for (auto& side : sides_)
    for (auto& t : side) t.Release();
}

bool PingPong::exists() const {
  for (const auto& side : sides_)
    for (int layer = 0; layer < layers_; ++layer)
      if (!side[layer].Exists()) return false;
  return true;
}

}  // namespace fxfields
