// kelo_bench's main table: per size and run, the plugin with the given
// parameters, the same with a person scope and motion reveal, and the copy
// pass, as CPU and wall ratios to the copy, with the analysis fields' share.
#pragma once
#include <optional>
#include <utility>
#include <vector>

#include "host/plugin_library.h"
#include "tools/kelo_bench/bench_run.h"

namespace bench {

// Without `fieldsOn` the scope columns are left out.
void printMainTable(const host::PluginLibrary& lib, const std::vector<Size>& sizes, int frames, int runs,
                    const std::vector<std::pair<int, float>>& settings,
                    const std::optional<std::vector<std::pair<int, float>>>& fieldsOn);

}  // namespace bench
