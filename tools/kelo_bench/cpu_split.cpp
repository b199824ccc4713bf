/*
 * Sets the CPU time of the plugin's passes against that of plain copies. For each size and
 * setting, every run times the plugin, a copy at the output size and a copy at the analysis
 * field's size one after another, and the results gather in one list per figure. Only after the
 * last run are the lists reduced to minima, medians and ratios and printed. Group rows need the
 * plugin's pass-time lines; without them just the frame and copy figures appear.
 */
#include "tools/kelo_bench/cpu_split.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/bench_clock.h"

namespace bench {

namespace {

// The analysis field's size for an output size, as the plugin works it out:
// 480 wide, the output's aspect, at least 16 and at most 1080 high.
Size fieldSizeFor(Size s) {
  // A 1920x1080 output gives 480 * 1080 / 1920 = 270 high; a 100x1000 one would give 4800 and is
  // held at 1080. Raising both sides to at least 1 avoids a division by zero.
  const double h = 480.0 * double(std::max<uint32_t>(1, s.h)) / double(std::max<uint32_t>(1, s.w));
  return Size{480, uint32_t(std::lround(std::clamp(h, 16.0, 1080.0)))};
}

}  // namespace

void printCpuSplit(const host::PluginLibrary& lib, const std::vector<Size>& sizes, int frames, int runs,
                   const std::vector<SplitSetting>& settings) {
  std::printf("per-pass CPU split: each pass group, and each pass inside it, finished with glFinish and charged the\n"
              "process CPU time it took; ms per frame, min/median of %d runs of %d frames; /copy is the median over\n"
              "the copy pass's median at the output size, /field copy over a copy of the analysis field's size\n",
              runs, frames);
  for (const Size& s : sizes)
    for (const SplitSetting& setting : settings) {
      const Size field = fieldSizeFor(s);
      std::vector<std::vector<double>> groups(8);
      std::vector<std::string> names, partNames;
      std::vector<std::vector<double>> parts;
      std::vector<double> frameCpu, copyCpu, fieldCopyCpu, sums;
      for (int r = 0; r < runs; ++r) {
        const Timing t = timePlugin(lib, s, frames, setting.params);
        const CopyTiming copy = timeCopy(s, frames);
        const CopyTiming fieldCopy = timeCopy(field, frames);
        frameCpu.push_back(t.cpuMs);
        copyCpu.push_back(copy.cpuMs);
        fieldCopyCpu.push_back(fieldCopy.cpuMs);
        for (const auto& part : t.parts) {
          const auto at = std::find(partNames.begin(), partNames.end(), part.first);
          if (at == partNames.end()) {
            partNames.push_back(part.first);
            // A pass first seen in run r starts with r zeros, and a known pass missing from a run
            // gets a 0 below, so every list holds one entry per run. One that first appears in the
            // third run begins 0, 0.
            parts.push_back(std::vector<double>(size_t(r), 0.0));
          }
        }
        for (size_t k = 0; k < partNames.size(); ++k) {
          double ms = 0;
          for (const auto& part : t.parts)
            if (part.first == partNames[k]) ms = part.second;
          parts[k].push_back(ms);
        }
        // The frame, copy and part figures of this run are already kept; only the group lists and
        // sums skip it, so those can hold fewer entries than there are runs.
        if (!t.haveStages) continue;
        names = t.stageNames;
        double sum = 0;
        for (int k = 0; k < 8; ++k) {
          groups[size_t(k)].push_back(t.stages[k]);
          sum += t.stages[k];
        }
        sums.push_back(sum);
      }
      // The floor keeps the ratios finite when a copy's median CPU time reads as zero.
      const double copy = std::max(medianOf(copyCpu), 1e-6), fieldCopy = std::max(medianOf(fieldCopyCpu), 1e-6);
      std::printf("\n%ux%u, %s: frame (bench's own clock) %s ms, copy %s ms, field copy (%ux%u) %s ms\n", s.w, s.h,
                  setting.label, minMedian(frameCpu, 1, 0).c_str(), minMedian(copyCpu, 2, 0).c_str(), field.w, field.h,
                  minMedian(fieldCopyCpu, 3, 0).c_str());
      if (names.size() != 8) {
        std::printf("  no pass-time lines came from the plugin (was it built with the pass timer?)\n");
        continue;
      }
      std::printf("  %-8s %17s %8s %8s\n", "group", "cpu ms", "share", "/copy");
      // A share divides the group's median by the median of the per-run sums. The medians may come
      // from different runs, so the shares need not add up to exactly 100%.
      for (size_t k = 0; k < 8; ++k)
        std::printf("  %-8s %17s %7.1f%% %8.1f\n", names[k].c_str(), minMedian(groups[k], 2, 17).c_str(),
                    100.0 * medianOf(groups[k]) / std::max(medianOf(sums), 1e-6), medianOf(groups[k]) / copy);
      std::printf("  %-8s %17s %8s %8.1f\n", "sum", minMedian(sums, 1, 17).c_str(), "", medianOf(sums) / copy);
      if (partNames.empty()) continue;
      std::printf("  passes inside the groups:\n  %-22s %17s %11s\n", "pass", "cpu ms", "/field copy");
      for (size_t k = 0; k < partNames.size(); ++k)
        std::printf("  %-22s %17s %11.1f\n", partNames[k].c_str(), minMedian(parts[k], 2, 17).c_str(),
                    medianOf(parts[k]) / fieldCopy);
      std::fflush(stdout);
    }
}

}  // namespace bench
