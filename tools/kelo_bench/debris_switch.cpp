#include "tools/kelo_bench/debris_switch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "host/gl.h"
#include "host/host_session.h"
#include "tools/bench_clock.h"
#include "tools/kelo_bench/debris_rows.h"

namespace bench {

// --debris-switch prints only the moment the debris turns on, at 160x90: per
// run a new instance (its instantiation timed), 20 frames with "Debris" 0,
// then "Debris" 1; the longest of the 30 frames from the switch on, the
// median frame before it, and the frame on which the output first differs
// from a second instance kept at "Debris" 0 (the pieces shown). Process CPU
// and wall ms, min / median of the runs.
void printDebrisSwitch(const host::PluginLibrary& lib, int runs) {
  constexpr uint32_t kW = 160, kH = 90;
  constexpr int kBefore = 20, kAfter = 30;
  // Both instances draw alike on the same inputs: the demo clock (set when the
  // plugin was taken) follows the host's time.
  std::vector<double> instWall, instCpu, peakWall, peakCpu, baseWall, baseCpu, shownAt;
  std::vector<std::vector<double>> frameCpu(kAfter), frameWall(kAfter);
  for (int run = 0; run < runs; ++run) {
    host::HostSession on(lib), off(lib);
    const double t0 = nowMs(), c0 = processCpuMs();
    if (!on.open(kW, kH)) {
      std::fprintf(stderr, "instantiation failed\n");
      std::exit(1);
    }
    glFinish();
    instWall.push_back(nowMs() - t0);
    instCpu.push_back(processCpuMs() - c0);
    off.open(kW, kH);
    for (host::HostSession* s : {&on, &off})
      for (const auto& p : {std::pair<const char*, float>{"Material", 1.0f}, {"Debris", 0.0f}, {"Scope", 1.0f}}) {
        const int index = lib.findParameter(p.first);
        if (index >= 0) lib.setParameter(s->instance(), uint32_t(index), p.second);
      }
    host::InputTexture input;
    std::vector<double> before, beforeCpu;
    double worst = 0, worstCpu = 0;
    int shown = -1;
    for (int f = 0; f < kBefore + kAfter; ++f) {
      if (f == kBefore) lib.setParameter(on.instance(), uint32_t(lib.findParameter("Debris")), 1.0f);
      input.upload(kW, kH, movingDisc(kW, kH, f));
      const double w0 = nowMs(), cc0 = processCpuMs();
      on.process(&input, f / 60.0);
      glFinish();
      const double wall = nowMs() - w0, cpu = processCpuMs() - cc0;
      off.process(&input, f / 60.0);
      if (f < kBefore) {
        before.push_back(wall);
        beforeCpu.push_back(cpu);
        continue;
      }
      worst = std::max(worst, wall);
      worstCpu = std::max(worstCpu, cpu);
      frameCpu[size_t(f - kBefore)].push_back(cpu);
      frameWall[size_t(f - kBefore)].push_back(wall);
      if (shown < 0 && on.output().read() != off.output().read()) shown = f - kBefore;
    }
    peakWall.push_back(worst);
    peakCpu.push_back(worstCpu);
    baseWall.push_back(medianOf(before));
    baseCpu.push_back(medianOf(beforeCpu));
    shownAt.push_back(shown);
  }
  auto row = [](const char* label, const std::vector<double>& cpu, const std::vector<double>& wall) {
    std::printf("%-44s cpu %7.1f / %7.1f   wall %7.1f / %7.1f\n", label, minOf(cpu), medianOf(cpu), minOf(wall),
                medianOf(wall));
  };
  std::printf("debris switched on at 160x90 (Material Auto, person scope, a moving disc), %d runs, min / median ms\n",
              runs);
  row("instantiation", instCpu, instWall);
  row("median frame before the switch", baseCpu, baseWall);
  row("longest frame of the 30 from the switch on", peakCpu, peakWall);
  std::printf("pieces first shown on frame (0: the switch's own) min / median: %.0f / %.0f (-1: not within 30)\n",
              minOf(shownAt), medianOf(shownAt));
  std::printf("frames from the switch on, median cpu / wall ms:\n");
  for (int k = 0; k < 16; ++k)
    std::printf("  %2d: %6.1f / %6.1f\n", k, medianOf(frameCpu[size_t(k)]), medianOf(frameWall[size_t(k)]));
}

}  // namespace bench
