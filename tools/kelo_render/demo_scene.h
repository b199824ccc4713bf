// The built-in demo scene: a cartoon figure with an alpha matte (opaque body,
// transparent background) that walks in, stops and waves, on a 6-second loop.
// Gives the effect's mask, motion and physics something to follow when no
// input is given. Pure CPU drawing; the same time gives the same picture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kelo_render/image_io.h"

namespace render {

// Seconds of one walk, stop and wave.
constexpr double kDemoLoopSeconds = 6.0;

// Parameters the demo scene is rendered with unless the command line sets them
// (or makes a contact sheet of them): a "Person" scope, so the framework
// follows the figure's matte, and debris in the effect's own material, so the
// pieces break off the moving outline. "NAME=VALUE", as --set takes them.
const std::vector<std::string>& demoSceneSettings();

// The scene at `seconds` (wrapped to the loop), premultiplied RGBA, top row first.
Image drawDemoScene(uint32_t width, uint32_t height, double seconds);

}  // namespace render
