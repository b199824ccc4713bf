// The frame driver's pure computations: sizes, scales and clocks.
#pragma once
#include <cstdint>

namespace fxframe {

struct Size {
  int width = 0, height = 0;
};

// The largest 2D texture every OpenGL 4.1 context can make; the frame driver
// passes the context's own GL_MAX_TEXTURE_SIZE, queried once per instance.
constexpr int kGuaranteedTextureSize = 16384;

// Analysis fields are 480 texels wide; the height follows the viewport's aspect
// ratio (nearest integer, halves away from zero), at least 16 and at most
// kMaxFieldHeight and the texture limit. Outputs narrower than 4:9 (a tall
// phone portrait; LED strips) get field texels taller than wide: the field
// still covers the whole output, at a bounded cost (an LED strip of 16x1080
// would otherwise ask for 480x32400).
constexpr int kFieldWidth = 480;
constexpr int kMaxFieldHeight = 1080;
Size fieldSize(uint32_t viewportWidth, uint32_t viewportHeight, int maxTextureSize = kGuaranteedTextureSize);

// "Render_Scale": 1 "Full", 2 "75%", 3 "50%" (nearest integer of the value);
// anything else "Auto", which caps the pixel count at 3840 x 2160 and leaves
// anything that would shrink by less than 8 percent at full size.
float renderScale(float renderScaleValue, int hostWidth, int hostHeight);
inline bool isReduced(float scale) { return scale < 0.999f; }
// max(16, nearest integer of size x scale), single precision, at most the
// texture limit.
Size renderSize(int hostWidth, int hostHeight, float scale, int maxTextureSize = kGuaranteedTextureSize);

// The input stabiliser's and reveal history's size: the input texture's
// hardware size, at most the texture limit; at a reduced render scale at most
// the render size; at full scale at most what gives the picture part the
// render size's resolution, so a huge input into a small output stays small.
Size stabilisationSize(uint32_t pictureWidth, uint32_t pictureHeight, uint32_t hardwareWidth, uint32_t hardwareHeight,
                       bool reduced, const Size& render, int maxTextureSize = kGuaranteedTextureSize);

// An input the passes can read: a hardware size that holds the picture and is
// within the texture limit.
bool inputSizesUsable(uint32_t pictureWidth, uint32_t pictureHeight, uint32_t hardwareWidth, uint32_t hardwareHeight,
                      int maxTextureSize);

// The frame's time step from the host time: 1/60 after a reset or when the
// host time stands still or runs backwards, else the gap clamped to 1/240..1/15.
float nextFrameDt(double hostTime, double& lastFrameTime);

// Bars elapsed: whole bars counted when the bar phase wraps (drops by more
// than 0.5), plus the current phase.
float beatClock(float barPhase, float& barCount, float& lastBarPhase);

// The main pass takes its 9-tap inertia disc only where the spring's
// displacement can move a pixel. The field is judged by blocks of
// kInertiaBlock x kInertiaBlock texels (a block moves when a texel's
// displacement reaches kInertiaStill uv on either axis). The reach is how many
// blocks around a pixel's own its disc can read from, along x and y: the disc's
// radius (0.04 frame heights, circular in pixels), a bilinear footprint and a
// texel of rounding, in field texels, over the block size, rounded up.
constexpr int kInertiaBlock = 8;
constexpr float kInertiaStill = 0.001f;
struct TileReach {
  float x = 0, y = 0;
};
TileReach inertiaTileReach(float resolutionWidth, float resolutionHeight, const Size& field);

// A per-frame rate at 60 fps applied over dt seconds: base ^ (60 dt).
float perFrameRate(float base, float dt);

}  // namespace fxframe
