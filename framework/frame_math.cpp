/*
 * Stateless arithmetic: the two clocks keep their memory in the references passed in, which the
 * caller must hold from frame to frame.
 */
#include "framework/frame_math.h"

#include <algorithm>
#include <cmath>

namespace fxframe {

Size fieldSize(uint32_t viewportWidth, uint32_t viewportHeight) {
  const double h = double(kFieldWidth) * double(std::max<uint32_t>(1, viewportHeight)) /
                   double(std::max<uint32_t>(1, viewportWidth));
  return Size{kFieldWidth, std::max(16, int(std::lround(h)))};
}

float renderScale(float renderScaleValue, int hostWidth, int hostHeight) {
  switch (std::lround(renderScaleValue)) {
    case 1: return 1.0f;
    case 2: return 0.75f;
    case 3: return 0.5f;
    default: break;
  }
  const double area = double(hostWidth) * double(hostHeight);
  if (area <= 1.0) return 1.0f;
  // A 7680 x 4320 host has four times this area, giving 0.5; 4000 x 2200 gives about 0.97 and
  // stays at full size.
  const double s = std::sqrt(8294400.0 / area);
  return s < 0.92 ? float(s) : 1.0f;
}

Size renderSize(int hostWidth, int hostHeight, float scale) {
  const int w = int(std::lround(float(hostWidth) * scale));
  const int h = int(std::lround(float(hostHeight) * scale));
  return Size{std::max(16, w), std::max(16, h)};
}

float nextFrameDt(double hostTime, double& lastFrameTime) {
  float dt;
  // The negated test also catches a NaN time, which would otherwise pass through the clamp into
  // the step.
  if (lastFrameTime < 0.0 || !(lastFrameTime < hostTime)) {
    dt = 1.0f / 60.0f;
  } else {
    dt = float(std::clamp(hostTime - lastFrameTime, 1.0 / 240.0, 1.0 / 15.0));
  }
  lastFrameTime = hostTime;
  return dt;
}

float beatClock(float barPhase, float& barCount, float& lastBarPhase) {
  // Going from 0.98 to 0.02 counts a bar, as 0.48 exceeds 0.02; slipping back from 0.50 to 0.45
  // does not.
  if (lastBarPhase - 0.5f > barPhase) barCount += 1.0f;
  lastBarPhase = barPhase;
  return barCount + barPhase;
}

float perFrameRate(float base, float dt) { return std::pow(base, 60.0f * dt); }

}  // namespace fxframe
