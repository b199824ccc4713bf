// A temporal pass's history: two sides used alternately (read the newest,
// write the other, flip), with the warm-up counter that tells the pass to
// ignore its history while it is above 0. A side may hold several layers that
// flip together (the physics field's displacement and velocity); a side of
// several layers also has one framebuffer holding them all, so one pass
// writes every layer of the side at once.
#pragma once
#include <cstdint>

#include "pass_kit/pass.h"
#include "sdk/ffglex_fbo.h"

namespace fxfields {

class PingPong {
 public:
  static constexpr int kMaxLayers = 2;
  explicit PingPong(int layers = 1) : layers_(layers) {}

  // Makes side 0 then side 1 of one layer at this size (cleared to 0 when
  // asked). False leaves whatever could be made; release() drops it.
  bool createLayer(int layer, int width, int height, GLenum format, bool cleared);
  bool create(int width, int height, GLenum format, bool cleared);
  void release();
  // Clears every layer of both sides to 0; the caller restores the viewport.
  void clear() const;
  // Every layer of both sides exists.
  bool exists() const;

  const ffglex::FFGLFBO& newest(int layer = 0) const { return sides_[index][layer]; }
  const ffglex::FFGLFBO& older(int layer = 0) const { return sides_[1 - index][layer]; }
  ffglex::FFGLFBO& next(int layer = 0) { return sides_[1 - index][layer]; }
  ffglex::FFGLFBO& side(int s, int layer = 0) { return sides_[s][layer]; }
  // Every layer of the side that is not the newest, layer k at attachment k.
  fxpass::ColourTargets nextLayers() const;

  // The side just written becomes the newest; the warm-up counts down.
  void flip() {
    index = 1 - index;
    if (warmup > 0) --warmup;
  }
  // 1 once the warm-up has run out: the pass may read its history.
  float warm() const { return warmup < 1 ? 1.0f : 0.0f; }
  void restartWarmup() { warmup = 2; }

  int32_t index = 0;   // the newest side
  int32_t warmup = 2;  // frames left that ignore the history

 private:
  bool createLayersFramebuffers();

  int layers_;
  ffglex::FFGLFBO sides_[2][kMaxLayers];
  GLuint layersFramebuffer_[2] = {0, 0};  // with several layers only
};

}  // namespace fxfields
