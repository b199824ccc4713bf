// Where a run writes when -o is not given: a folder of its own under out/,
// named after what it makes, so that one example's run never replaces
// another's frames (a frames folder holds one run's frames only).
#pragma once
#include <string>

#include "tools/kelo_render/options.h"

namespace render {

// The root of the default folders.
constexpr const char* kOutRoot = "out";

// out/NAME: NAME is the video's file name without its extension with
// --video, else the input's (a folder's own name; a pattern's text before
// its first %, #, * or ?), else "demo" for the demo scene; characters other
// than letters, digits, '-', '_' and '.' become '_'. "frames" when nothing
// is left.
std::string defaultOutFolder(const Options& options);

}  // namespace render
