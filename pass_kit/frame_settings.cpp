/*
 * Turns one frame's parameter values, configuration and viewport into the switches, sizes and
 * rates the passes read. Sizes come first because later choices depend on them. Fades go through
 * perFrameRate with the previous frame's step, so they last equally long at different frame rates.
 */
#include "pass_kit/frame_settings.h"

#include <algorithm>
#include <cmath>

namespace fxframe {

namespace {
// A ranged parameter at or below this is off.
constexpr float kOff = 0.001f;
// Outputs above this many pixels read the inertia field through its low-pass.
constexpr double kLargeOutputPixels = 4000000.0;
}  // namespace

FrameSettings frameSettings(const ParamValues& p, const Config& config, const fxpass::Viewport& host,
                            uint32_t viewportWidth, uint32_t viewportHeight, float maxU, float maxV,
                            float dtPrevious) {
  FrameSettings s;
  s.host = host;
  s.maxU = maxU;
  s.maxV = maxV;
  s.maxTextureSize = config.maxTextureSize;
  s.field = fieldSize(viewportWidth, viewportHeight, config.maxTextureSize);
  s.renderScale = renderScale(p.renderScale, host.width, host.height);
  s.render = renderSize(host.width, host.height, s.renderScale, config.maxTextureSize);
  s.reduced = isReduced(s.renderScale);
  // Multiplied in double, so large sides cannot overflow an int. 1920x1080 stays below the
  // threshold; 3840x2160 is above it.
  s.largeOutput = config.genericInertia && double(s.render.width) * double(s.render.height) > kLargeOutputPixels;

  s.scopeOn = p.scope >= 0.5f;
  s.maskMode = s.scopeOn ? p.maskSource : 2.0f;
  s.lumaKey = p.lumaKey;
  const bool edgeSmoothOn = p.edgeSmooth > kOff;
  // A weight of 1 takes the new mask whole. Full smoothing gives 0.1 at a step of 1/60 and 0.19 at
  // 1/30.
  s.maskSmoothing = edgeSmoothOn ? 1.0f - perFrameRate(0.9f * p.edgeSmooth, dtPrevious) : 1.0f;

  s.motionActive = config.motionReveal && p.motionMode > 0.5f && p.motion > kOff;
  s.stabilise = (s.scopeOn && edgeSmoothOn) || s.motionActive;
  s.stabBlend = 1.0f - perFrameRate(0.9f * p.edgeSmooth, dtPrevious);
  s.motionSens = p.motionSens;
  // More sensitivity lowers the threshold, from 0.14 at 0 to 0.03 at 1.
  s.revealThreshold = 0.14f - 0.11f * p.motionSens;
  // Held below 1 so that the history always fades.
  s.motionDecay = perFrameRate(std::clamp(p.motionDecay, 0.0f, 0.999f), dtPrevious);

  s.inertia = p.inertia;
  s.dtPrevious = dtPrevious;
  s.dt = dtPrevious;

  // A material that rounds to 0 turns debris off whatever its amount.
  s.debrisWanted = std::lround(p.material) != 0 && p.debris > kOff;
  // The motion reveal reads its own history, not the motion field.
  s.motionRead = config.motionFields && (config.effectReadsMotion || s.debrisWanted);
  s.debris = p.debris;
  s.collide = p.collide;
  s.ground = p.ground;
  s.material = p.material;
  return s;
}

}  // namespace fxframe
