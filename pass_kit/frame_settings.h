// What one frame knows before any pass runs: the framework parameters read
// once through their handles and turned into the switches and rates the
// passes use. This is the only place that knows the thresholds.
#pragma once
#include "pass_kit/frame_math.h"
#include "pass_kit/pass.h"

namespace fxframe {

// The framework parameters' render values, read once a frame (0 for a
// parameter this effect does not have).
struct ParamValues {
  float motionMode = 0, motion = 0, motionSens = 0, motionDecay = 0;
  float debris = 0, collide = 0, ground = 0, material = 0, edgeSmooth = 0, inertia = 0;
  float scope = 0, maskSource = 0, lumaKey = 0, renderScale = 0;
};

// The effect's configuration, fixed once its constructor has run.
struct Config {
  bool motionFields = false, motionReveal = false, genericInertia = false;
  int maxTextureSize = kGuaranteedTextureSize;  // the context's GL_MAX_TEXTURE_SIZE
  bool effectReadsMotion = false;  // the effect's own text samples the motion field
  bool pairedTaps = false;  // the physics pass reads its paired taps (one fetch for two)
  bool gradientWindow = false;  // the physics window reads the gradients pass's differences
  bool stabFetches = false;  // the input stabiliser fetches its texels where the input is its size
  bool inertiaTiles = false;  // the main pass draws its inertia disc only where the field can move a pixel
};

struct FrameSettings {
  // Geometry.
  fxpass::Viewport host;          // the host's viewport as found
  float maxU = 1, maxV = 1;       // the picture's corner in the input texture
  Size field;                     // analysis field size
  float renderScale = 1;
  Size render;                    // where the main pass draws
  bool reduced = false;           // render below full size
  bool largeOutput = false;       // generic inertia reads the low-passed field (above 4 Mpx)
  int maxTextureSize = kGuaranteedTextureSize;  // no target is made larger

  // Mask.
  bool scopeOn = false;           // "Person"; "Full Frame" below 0.5
  float maskMode = 0, lumaKey = 0;
  float maskSmoothing = 1;        // the mask stabiliser's blend weight

  // Stabilisation and motion.
  bool motionActive = false;      // motion reveal wanted this frame
  bool stabilise = false;         // the stabilisation stage runs
  float stabBlend = 1;            // the input stabiliser's minimum alpha weight
  float motionSens = 0;
  float revealThreshold = 0;
  float motionDecay = 0;          // per-frame decay at this frame's time step
  bool motionRead = false;        // the effect or the debris reads the motion field this frame

  // Physics.
  float inertia = 0;
  float dtPrevious = 1.0f / 60.0f;  // the last frame's step: temporal passes before physics
  float dt = 1.0f / 60.0f;          // this frame's step: physics

  // Debris.
  bool debrisWanted = false;
  float debris = 0, collide = 0, ground = 0, material = 0;  // as the host set them, for the debris passes
};

// Everything but the time steps, which the frame driver advances.
FrameSettings frameSettings(const ParamValues& p, const Config& config, const fxpass::Viewport& host,
                            uint32_t viewportWidth, uint32_t viewportHeight, float maxU, float maxV,
                            float dtPrevious);

}  // namespace fxframe
