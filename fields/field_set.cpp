/*
 * Makes the field-size textures as one set and keeps their histories valid. ensure() keeps a
 * complete set of the right size, and otherwise releases everything and builds anew, so sizes
 * never mix. The motion history is also restarted whenever its readers come back.
 */
#include "fields/field_set.h"

namespace fxfields {

namespace {
constexpr GLenum kFieldFormat = GL_RGBA16F;
// Rounds up so a partial block at the edge still gets a texel: if a block were 8 texels, 17 texels
// would give 3 blocks.
int blocks(int texels) { return (texels + fxframe::kInertiaBlock - 1) / fxframe::kInertiaBlock; }
}

// The inertia tiles answer for the blocks too, as ensure() creates them only after the blocks
// succeeded.
bool FieldSet::whole(const fxframe::Size& s, const fxframe::Config& config) const {
  return size.width == s.width && size.height == s.height && mask.Exists() && blur.Exists() && maskField.exists() &&
         (!config.motionFields || motion.exists()) && phys.exists() && (!config.genericInertia || (inertiaPre.Exists() && inertiaTiles.Exists())) &&
         (!config.pairedTaps || (taps.exists() && maskFieldWithTaps_[0] && maskFieldWithTaps_[1])) &&
         (!config.gradientWindow || gradients.Exists());
}

// Needs the mask field and the taps to exist already, since it attaches their textures. Both
// framebuffers share the same taps layers; only the mask field's side differs.
bool FieldSet::createMaskFieldWithTaps() {
  for (int s = 0; s < 2; ++s) {
    const ffglex::FFGLFBO* targets[] = {&maskField.side(s), &taps.layer(kSignalTaps), &taps.layer(kNeighbourTaps)};
    maskFieldWithTaps_[s] = framebufferOfLayers(targets, 3);
    if (!maskFieldWithTaps_[s]) return false;
  }
  return true;
}

fxpass::ColourTargets FieldSet::nextMaskFieldWithTaps() const {
  const ffglex::FFGLFBO& side = maskField.newest();
  return fxpass::ColourTargets{maskFieldWithTaps_[1 - maskField.index], 3,
                               fxpass::Viewport{0, 0, side.GetWidth(), side.GetHeight()}};
}

FieldSet::Status FieldSet::ensure(const fxframe::Size& s, const fxframe::Config& config) {
  if (whole(s, config)) return Status::Ready;
  release();

  const int w = s.width, h = s.height;
  // The mask field is left uncleared: its warm-up of 2 flips tells the stabiliser to ignore it
  // until both sides are written.
  bool ok = mask.Create(w, h, kFieldFormat) && blur.Create(w, h, kFieldFormat) &&
            maskField.create(w, h, kFieldFormat, false);
  if (ok) {
    size = s;
    maskField.restartWarmup();
  }
  if (ok && config.motionFields) {
    ok = motion.create(w, h, kFieldFormat, true);
    motion.restartWarmup();
  }
  // Velocity and displacement start at rest.
  ok = ok && phys.create(w, h, kFieldFormat, true) &&
       (!config.genericInertia || inertiaPre.Create(w, h, kFieldFormat)) &&
       (!config.pairedTaps || (taps.create(w, h, kFieldFormat) && createMaskFieldWithTaps())) &&
       (!config.gradientWindow ||
        gradients.Create(w + 2 * kGradientBorder, h + 2 * kGradientBorder, GL_RGBA32F)) &&
       (!config.genericInertia || (inertiaBlocks.Create(blocks(w), blocks(h), GL_R8) &&
                                   inertiaTiles.Create(blocks(w), blocks(h), GL_R8)));
  // What was made stays, but whole() finds the gap, so the next ensure() releases it and retries.
  if (!ok) return Status::Failed;
  phys.restartWarmup();
  return Status::Made;
}

void FieldSet::followMotionReaders(bool read) {
  if (!motion.exists()) return;
  if (!read) {
    motionLapsed = true;
    return;
  }
  // Only the first read frame after a gap clears; later ones keep the history.
  if (!motionLapsed) return;
  motion.clear();
  motion.restartWarmup();
  motionLapsed = false;
}

void FieldSet::release() {
  mask.Release();
  blur.Release();
  inertiaPre.Release();
  maskField.release();
  motion.release();
  phys.release();
  taps.release();
  for (GLuint& framebuffer : maskFieldWithTaps_) {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    // Zeroed so that whole() sees them as missing.
    framebuffer = 0;
  }
  gradients.Release();
  inertiaBlocks.Release();
  inertiaTiles.Release();
  motionLapsed = false;
  size = fxframe::Size{};
}

}  // namespace fxfields
