/*
 * Measures every output size in turn and prints one table row for each. Within a run the plugin is
 * timed first and the copy last, so each ratio compares figures taken close together. The figures
 * of the runs collect in vectors and are reduced only when the row is printed, after the last run
 * of that size.
 */
#include "tools/kelo_bench/main_table.h"

#include <cstdio>

#include "tools/bench_clock.h"

namespace bench {

namespace {

// Values under 10 ms get a second decimal, as a short copy would lose most of its digits with one:
// 0.42 stays 0.42, while 12.34 prints as 12.3.
int decimalsFor(double ms) { return ms < 10 ? 2 : 1; }

// The fields' share: stages "stab" and "fields" over the sum of all eight.
double fieldsShare(const Timing& t) {
  double total = 0;
  for (double v : t.stages) total += v;
  // -1 stands for no share: stage times are missing or sum to zero, which cannot be divided by. It
  // shows up in the table as -1%.
  return t.haveStages && total > 0 ? 100.0 * (t.stages[0] + t.stages[1]) / total : -1.0;
}

}  // namespace

void printMainTable(const host::PluginLibrary& lib, const std::vector<Size>& sizes, int frames, int runs,
                    const std::vector<std::pair<int, float>>& settings,
                    const std::optional<std::vector<std::pair<int, float>>>& fieldsOn) {
  std::printf("min/median of %d runs, each the median of %d frames; cpu = process CPU time per frame (all threads)\n",
              runs, frames);
  std::printf("%-11s %15s %13s %13s %15s %13s %11s %15s", "size", "plugin cpu ms", "copy cpu ms", "cpu ratio",
              "plugin ms", "copy ms", "wall ratio", "fields ms/share");
  if (fieldsOn) std::printf(" | %15s %13s %15s", "+scope cpu ms", "cpu ratio", "fields ms/share");
  std::printf("\n");
  for (const Size& s : sizes) {
    std::vector<double> plainCpu, copyCpu, cpuRatio, plainWall, copyWall, wallRatio, fieldsMs, share, onCpu, onRatio,
        onFieldsMs, onShare;
    for (int r = 0; r < runs; ++r) {
      const Timing plain = timePlugin(lib, s, frames, settings);
      // Without fieldsOn an empty Timing fills the on vectors, which are then not printed.
      const Timing fields = fieldsOn ? timePlugin(lib, s, frames, *fieldsOn) : Timing{};
      const CopyTiming copy = timeCopy(s, frames);
      plainCpu.push_back(plain.cpuMs);
      copyCpu.push_back(copy.cpuMs);
      // Dividing within the run is not the same as dividing medians: plugin 20, 30, 40 over copy
      // 1, 3, 2 gives a median ratio of 20, not 30 / 2 = 15. The 1e-6 floor avoids a division by
      // zero.
      cpuRatio.push_back(plain.cpuMs / std::max(copy.cpuMs, 1e-6));
      plainWall.push_back(plain.medianMs);
      copyWall.push_back(copy.wallMs);
      wallRatio.push_back(plain.medianMs / std::max(copy.wallMs, 1e-6));
      fieldsMs.push_back(plain.stages[0] + plain.stages[1]);
      share.push_back(fieldsShare(plain));
      onCpu.push_back(fields.cpuMs);
      onRatio.push_back(fields.cpuMs / std::max(copy.cpuMs, 1e-6));
      onFieldsMs.push_back(fields.stages[0] + fields.stages[1]);
      onShare.push_back(fieldsShare(fields));
    }
    char label[32], fieldsText[40], onFieldsText[40];
    std::snprintf(label, sizeof label, "%ux%u", s.w, s.h);
    std::snprintf(fieldsText, sizeof fieldsText, "%.1f/%.0f%%", medianOf(fieldsMs), medianOf(share));
    std::snprintf(onFieldsText, sizeof onFieldsText, "%.1f/%.0f%%", medianOf(onFieldsMs), medianOf(onShare));
    std::printf("%-11s %s %s %s %s %s %s %15s", label, minMedian(plainCpu, 1, 15).c_str(),
                minMedian(copyCpu, decimalsFor(medianOf(copyCpu)), 13).c_str(), minMedian(cpuRatio, 1, 13).c_str(),
                minMedian(plainWall, 1, 15).c_str(), minMedian(copyWall, decimalsFor(medianOf(copyWall)), 13).c_str(),
                minMedian(wallRatio, 1, 11).c_str(), fieldsText);
    if (fieldsOn)
      std::printf(" | %s %s %15s", minMedian(onCpu, 1, 15).c_str(), minMedian(onRatio, 1, 13).c_str(), onFieldsText);
    std::printf("\n");
    std::fflush(stdout);
  }
}

}  // namespace bench
