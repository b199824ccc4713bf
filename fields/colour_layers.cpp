/*
 * Groups equally sized textures so that one draw can fill them together, each through its own
 * colour attachment of a shared framebuffer. create() makes the textures first, since the
 * framebuffer is built from their texture ids, and targets() then hands the result to a pass.
 * release() also serves after a create() that stopped half way.
 */
#include "fields/colour_layers.h"

#include "sdk/ffglex_scoped.h"

namespace fxfields {

GLuint framebufferOfLayers(const ffglex::FFGLFBO* const* layers, int count) {
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  bool complete = false;
  {
    ffglex::ScopedFBOBinding bind(framebuffer);
    for (int k = 0; k < count; ++k)
      glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + k), GL_TEXTURE_2D,
                             layers[k]->GetTextureID(), 0);
    // Read while the framebuffer is still bound, as GL reports on the bound one; deletion waits
    // until this scope has ended.
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  if (!complete) glDeleteFramebuffers(1, &framebuffer);
  return complete ? framebuffer : 0;
}

bool ColourLayers::create(int width, int height, GLenum format) {
  const ffglex::FFGLFBO* all[kMaxLayers] = {};
  for (int k = 0; k < layers_; ++k) {
    if (!textures_[k].Create(width, height, format)) return false;
    all[k] = &textures_[k];
  }
  framebuffer_ = framebufferOfLayers(all, layers_);
  return framebuffer_ != 0;
}

void ColourLayers::release() {
  for (ffglex::FFGLFBO& t : textures_) t.Release();
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  framebuffer_ = 0;
}

bool ColourLayers::exists() const {
  for (int k = 0; k < layers_; ++k)
    if (!textures_[k].Exists()) return false;
  return framebuffer_ != 0;
}

fxpass::ColourTargets ColourLayers::targets() const {
  return fxpass::ColourTargets{framebuffer_, layers_,
                               fxpass::Viewport{0, 0, textures_[0].GetWidth(), textures_[0].GetHeight()}};
}

}  // namespace fxfields
