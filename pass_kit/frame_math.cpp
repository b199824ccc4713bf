#include "pass_kit/frame_math.h"

#include <algorithm>
#include <cmath>

namespace fxframe {

namespace {

// Every size is worked out in double and clamped there, before any conversion
// to int: 480 x 4294967295 / 1 does not fit an int (nor a 32-bit long).
int roundedWithin(double value, int lowest, int highest) {
  return int(std::lround(std::clamp(value, double(lowest), double(highest))));
}

int limitOf(int maxTextureSize) { return std::max(1, maxTextureSize); }

}  // namespace

// A 1920x1080 viewport gives 480 x 1080 / 1920 = 270 rows. Zero sides count as 1, which avoids
// dividing by zero.
Size fieldSize(uint32_t viewportWidth, uint32_t viewportHeight, int maxTextureSize) {
  const double h = double(kFieldWidth) * double(std::max<uint32_t>(1, viewportHeight)) /
                   double(std::max<uint32_t>(1, viewportWidth));
  const int highest = std::min(kMaxFieldHeight, limitOf(maxTextureSize));
  // The floor of 16 drops with a smaller texture limit, because std::clamp needs its bounds in
  // order.
  return Size{kFieldWidth, roundedWithin(h, std::min(16, highest), highest)};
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
  // The root turns a ratio of areas into a scale per side: 7680x4320 has four times the allowed
  // pixels and gives 0.5. 4096x2160 gives about 0.97 and stays at full size.
  const double s = std::sqrt(8294400.0 / area);
  return s < 0.92 ? float(s) : 1.0f;
}

Size renderSize(int hostWidth, int hostHeight, float scale, int maxTextureSize) {
  const int highest = limitOf(maxTextureSize);
  const int lowest = std::min(16, highest);
  return Size{roundedWithin(double(float(hostWidth) * scale), lowest, highest),
              roundedWithin(double(float(hostHeight) * scale), lowest, highest)};
}

Size stabilisationSize(uint32_t pictureWidth, uint32_t pictureHeight, uint32_t hardwareWidth, uint32_t hardwareHeight,
                       bool reduced, const Size& render, int maxTextureSize) {
  auto axis = [&](uint32_t picture, uint32_t hardware, int renderSide) {
    double s = double(std::max<uint32_t>(1, hardware));
    if (reduced) {
      s = std::min(s, double(renderSide));
    } else {
      // The picture part of the target at no more texels than the output has.
      s = std::min(s, std::ceil(double(renderSide) * s / double(std::max<uint32_t>(1, picture))));
    }
    return roundedWithin(s, 1, limitOf(maxTextureSize));
  };
  return Size{axis(pictureWidth, hardwareWidth, render.width), axis(pictureHeight, hardwareHeight, render.height)};
}

bool inputSizesUsable(uint32_t pictureWidth, uint32_t pictureHeight, uint32_t hardwareWidth, uint32_t hardwareHeight,
                      int maxTextureSize) {
  const uint32_t limit = uint32_t(limitOf(maxTextureSize));
  return hardwareWidth >= pictureWidth && hardwareHeight >= pictureHeight && hardwareWidth <= limit &&
         hardwareHeight <= limit;
}

float nextFrameDt(double hostTime, double& lastFrameTime) {
  float dt;
  // A negative last time means there is no previous frame. The negated comparison also catches
  // equal times and NaN.
  if (lastFrameTime < 0.0 || !(lastFrameTime < hostTime)) {
    dt = 1.0f / 60.0f;
  } else {
    dt = float(std::clamp(hostTime - lastFrameTime, 1.0 / 240.0, 1.0 / 15.0));
  }
  // Stored even after a fallback step, so when the host clock jumps back the next gap is measured
  // from the new time.
  lastFrameTime = hostTime;
  return dt;
}

float beatClock(float barPhase, float& barCount, float& lastBarPhase) {
  // From 0.98 to 0.02 counts a bar, as 0.48 > 0.02; a slip from 0.50 to 0.45 does not.
  if (lastBarPhase - 0.5f > barPhase) barCount += 1.0f;
  lastBarPhase = barPhase;
  return barCount + barPhase;
}

// With base 0.9, a step of 1/30 gives 0.81, the same as two steps of 1/60.
float perFrameRate(float base, float dt) { return std::pow(base, 60.0f * dt); }

TileReach inertiaTileReach(float resolutionWidth, float resolutionHeight, const Size& field) {
  const double w = std::max(1.0, double(resolutionWidth)), h = std::max(1.0, double(resolutionHeight));
  const double fieldW = double(field.width), fieldH = double(field.height);
  constexpr double kDiscRadius = 0.04, kFootprint = 1.5, kRounding = 1.0;
  const double reachX = kDiscRadius * fieldW * h / w + kFootprint + kRounding;
  const double reachY = kDiscRadius * fieldH + kFootprint + kRounding;
  return TileReach{float(std::ceil(reachX / kInertiaBlock)), float(std::ceil(reachY / kInertiaBlock))};
}

}  // namespace fxframe
