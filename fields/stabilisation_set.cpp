/*
 * Builds, selects and deletes the framebuffers that pair one shared change texture with either
 * stabiliser side; they reference those textures, so they must be released whenever the pair is
 * remade.
 */
#include "fields/stabilisation_set.h"

namespace fxfields {

bool StabilisationSet::createChanges() {
  if (!changes.Create(width, height, GL_RGBA8)) return false;
  for (int s = 0; s < 2; ++s) {
    const ffglex::FFGLFBO* layers[2] = {&stab.side(s), &changes};
    stabWithChanges[s] = framebufferOfLayers(layers, 2);
    if (!stabWithChanges[s]) return false;
  }
  return true;
}

fxpass::ColourTargets StabilisationSet::nextWithChanges() const {
  // With stab.index at 0, framebuffer 1 is drawn.
  return fxpass::ColourTargets{stabWithChanges[1 - stab.index], 2,
                               fxpass::Viewport{0, 0, changes.GetWidth(), changes.GetHeight()}};
}

void StabilisationSet::releaseChanges() {
  changes.Release();
  for (GLuint& fbo : stabWithChanges) {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    // Zeroing makes changesExist() false and a repeated release skip the delete.
    fbo = 0;
  }
}

}  // namespace fxfields
