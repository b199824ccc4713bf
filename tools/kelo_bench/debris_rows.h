// The debris rows of kelo_bench: per material and size, the frame with debris
// at work, the same scene without it, the frame debris turns on, and the
// simulation's own cost (see debris_rows.cpp).
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "host/plugin_library.h"
#include "tools/kelo_bench/bench_run.h"

namespace bench {

// An opaque disc with an alpha matte moving across a clear frame.
std::vector<uint8_t> movingDisc(uint32_t w, uint32_t h, int frame);

// One debris row's material: the "Material" option's label and the value it sets.
struct DebrisMaterialCase {
  std::string label;
  float value = 0;
};

struct DebrisPlan {
  std::vector<DebrisMaterialCase> materials;
  int materialIndex = -1;
  float noneValue = 0;
  std::vector<std::pair<int, float>> params;  // Debris 1, a person scope, then --set; no "Material"
  std::vector<Size> sizes;
  int windows = 3;
  bool unbinnedToo = false;
};

void printDebrisRows(const host::PluginLibrary& lib, const DebrisPlan& plan);

}  // namespace bench
