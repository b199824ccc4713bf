// The frame driver's pure computations: sizes, scales and clocks.
#pragma once
#include <cstdint>

namespace fxframe {

struct Size {
  int width = 0, height = 0;
};

// Analysis fields are 480 texels wide; the height follows the viewport's aspect
// ratio, at least 16 (nearest integer, halves away from zero).
constexpr int kFieldWidth = 480;
Size fieldSize(uint32_t viewportWidth, uint32_t viewportHeight);

// "Render_Scale": 1 "Full", 2 "75%", 3 "50%" (nearest integer of the value);
// anything else "Auto", which caps the pixel count at 3840 x 2160 and leaves
// anything that would shrink by less than 8 percent at full size.
float renderScale(float renderScaleValue, int hostWidth, int hostHeight);
inline bool isReduced(float scale) { return scale < 0.999f; }
// max(16, nearest integer of size x scale), single precision.
Size renderSize(int hostWidth, int hostHeight, float scale);

// The frame's time step from the host time: 1/60 after a reset or when the
// host time stands still or runs backwards, else the gap clamped to 1/240..1/15.
float nextFrameDt(double hostTime, double& lastFrameTime);

// Bars elapsed: whole bars counted when the bar phase wraps (drops by more
// than 0.5), plus the current phase.
float beatClock(float barPhase, float& barCount, float& lastBarPhase);

// A per-frame rate at 60 fps applied over dt seconds: base ^ (60 dt).
float perFrameRate(float base, float dt);

}  // namespace fxframe
