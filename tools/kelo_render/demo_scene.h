// The built-in demo scene: a cartoon figure with an alpha matte (opaque body,
// transparent background) that walks in, stops and waves, on a 6-second loop.
// Gives the effect's mask, motion and physics something to follow when no
// input is given. Pure CPU drawing; the same time gives the same picture.
#pragma once
#include <cstdint>

#include "tools/kelo_render/image_io.h"

namespace render {

// Seconds of one walk, stop and wave.
constexpr double kDemoLoopSeconds = 6.0;

// The scene at `seconds` (wrapped to the loop), premultiplied RGBA, top row first.
Image drawDemoScene(uint32_t width, uint32_t height, double seconds);

}  // namespace render
