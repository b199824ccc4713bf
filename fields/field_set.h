// Every field-size target of an instance, made, checked and released in one
// place: the mask and its blur, the mask field, motion and physics histories,
// the physics pass's paired taps, its window's differences and the inertia
// low-pass.
#pragma once
#include "fields/colour_layers.h"
#include "fields/ping_pong.h"
#include "pass_kit/frame_settings.h"

namespace fxfields {

class FieldSet {
 public:
  enum class Status { Ready, Made, Failed };

  // Re-makes the whole set when the size changed or a target is missing;
  // a new set restarts every warm-up. Clears change the viewport: the caller
  // restores it.
  Status ensure(const fxframe::Size& size, const fxframe::Config& config);
  void release();
  // The motion history is kept only while someone reads it: a frame without a
  // reader skips the pass, and the first frame read again starts from a
  // cleared history and its warm-up, as a newly made set does. Clears change
  // the viewport: the caller restores it.
  void followMotionReaders(bool read);

  fxframe::Size size;  // of the set last made; 0 x 0 while none
  ffglex::FFGLFBO mask, blur, inertiaPre;
  PingPong maskField;
  PingPong motion;            // only with the effect's motion fields
  PingPong phys{2};           // layer 0 displacement, layer 1 velocity
  static constexpr int kDisplacement = 0, kVelocity = 1;
  ColourLayers taps{2};       // with paired taps: layer 0 signal, layer 1 neighbour
  static constexpr int kSignalTaps = 0, kNeighbourTaps = 1;
  // With paired taps: the mask field's side that is not the newest at
  // attachment 0 and the taps' layers at 1 and 2, for the mask stabiliser
  // that writes both in one draw.
  fxpass::ColourTargets nextMaskFieldWithTaps() const;
  // With the gradient window: the signal's differences, 32-bit floats, the
  // field with a border of kGradientBorder texels on every side.
  ffglex::FFGLFBO gradients;
  static constexpr int kGradientBorder = 4;
  // With generic inertia: where the displacement can move a pixel, by blocks
  // of the field (8-bit, 1 or 0), per block and spread across the disc's reach.
  // Made whenever the effect has generic inertia, drawn only with the tiles'
  // programs, so the stage drawn without them holds the same textures.
  ffglex::FFGLFBO inertiaBlocks, inertiaTiles;
  bool motionLapsed = false;  // frames went by without the motion pass

 private:
  bool whole(const fxframe::Size& size, const fxframe::Config& config) const;
  bool createMaskFieldWithTaps();

  GLuint maskFieldWithTaps_[2] = {0, 0};  // per side of the mask field
};

}  // namespace fxfields
