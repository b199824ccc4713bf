// Field-size textures written together by one draw: the layers, each with its
// own framebuffer for reading and clearing, and one framebuffer holding them
// all, layer k at colour attachment k.
#pragma once
#include "pass_kit/pass.h"
#include "sdk/ffglex_fbo.h"

namespace fxfields {

// A framebuffer with the layers' textures at colour attachments 0 .. count - 1;
// 0, with nothing left behind, when it is not complete.
GLuint framebufferOfLayers(const ffglex::FFGLFBO* const* layers, int count);

class ColourLayers {
 public:
  static constexpr int kMaxLayers = 2;
  explicit ColourLayers(int layers) : layers_(layers) {}

  // Makes every layer at this size and their framebuffer. False leaves
  // whatever could be made; release() drops it.
  bool create(int width, int height, GLenum format);
  void release();
  bool exists() const;

  const ffglex::FFGLFBO& layer(int k) const { return textures_[k]; }
  // Every layer at once, layer k at output location k.
  fxpass::ColourTargets targets() const;

 private:
  int layers_;
  ffglex::FFGLFBO textures_[kMaxLayers];
  GLuint framebuffer_ = 0;
};

}  // namespace fxfields
