// kelo_bench --split (FX_PASS_TIMES=cpu): per size and setting, each pass
// group's process CPU time per frame, then each pass inside the groups next
// to a copy of the analysis field's size; min/median of the runs.
#pragma once
#include <utility>
#include <vector>

#include "host/plugin_library.h"
#include "tools/kelo_bench/bench_run.h"

namespace bench {

struct SplitSetting {
  const char* label;
  std::vector<std::pair<int, float>> params;
};

void printCpuSplit(const host::PluginLibrary& lib, const std::vector<Size>& sizes, int frames, int runs,
                   const std::vector<SplitSetting>& settings);

}  // namespace bench
