#include "tools/kelo_bench/debris_rows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host/debris_census.h"
#include "host/gl.h"
#include "host/host_session.h"
#include "tools/bench_clock.h"

namespace bench {

// ---- debris rows ------------------------------------------------------------
// Debris at work: Debris 1, a person scope, and an opaque disc with an alpha
// matte moving across a clear frame, so pieces keep being born and are alive
// while measured; then --set, then the row's "Material" (one row per material:
// the --set one, each of --materials, else "Auto"). Stage times come from the
// plugin's pass timer: "main" is the effect, "debris" the simulation, the
// atlas, the bins and the composite. The simulation and the atlas do not
// depend on the output size, so their cost is read at a 64x36 output and the
// composite is the rest. Each row runs --debris-windows windows of 30 frames
// (default 3); min and median of the windows. The second of motion that
// brings the pieces to life runs at 160x90 (a resize keeps the pieces), then
// three frames at the measured size. The same scene with "Material" "None"
// gives the frame without debris, and in that run the window after those
// windows turns the row's material on at its first frame: its longest frame
// is the one a host feels when debris turns on. With --debris-unbinned the
// rows are measured again with the plugin's screen-tile bins off
// (FX_DEBRIS_BINS=0, read when an instance is made): the composite's full
// loop over all 96 pieces, same pixels.

std::vector<uint8_t> movingDisc(uint32_t w, uint32_t h, int frame) {
  std::vector<uint8_t> px(size_t(w) * h * 4, 0);
  const float aspect = float(w) / float(h), cx = 0.2f + 0.6f * float(frame % 120) / 120.0f, r = 0.25f;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const float dx = ((x + 0.5f) / w - cx) * aspect, dy = (y + 0.5f) / h - 0.5f;
      if (dx * dx + dy * dy < r * r) {
        uint8_t* p = &px[(size_t(y) * w + x) * 4];
        p[0] = 250;
        p[1] = uint8_t(120 + 100 * (y % 7) / 6);
        p[2] = 60;
        p[3] = 255;
      }
    }
  return px;
}

namespace {

struct DebrisWindow {
  double wallMs = 0, cpuMs = 0, mainMs = 0, debrisMs = 0;
  double firstFrameMs = 0;  // the frame debris turned on (programs made), at the warm-up size
  int pieces = -1;          // live at the window's end
};

constexpr Size kDebrisWarmSize{160, 90};
constexpr int kDebrisFramesAtSize = 3;  // targets re-made at the measured size

void applyParameters(const host::PluginLibrary& lib, const host::HostSession& session,
                     const std::vector<std::pair<int, float>>& params) {
  for (const auto& p : params) lib.setParameter(session.instance(), uint32_t(p.first), p.second);
}

// One frame of the moving disc at `size`, finished; its wall and process CPU ms.
std::pair<double, double> timeDiscFrame(host::HostSession& session, host::InputTexture& input, Size size, int frame) {
  input.upload(size.w, size.h, movingDisc(size.w, size.h, frame));
  const double t0 = nowMs(), c0 = processCpuMs();
  session.process(&input, frame / 60.0);
  ++g_frameCalls;
  glFinish();
  return {nowMs() - t0, processCpuMs() - c0};
}

// An instance at the warm-up size with the row's parameters; the bench stops
// when the plugin refuses it.
void openDebrisSession(const host::PluginLibrary& lib, host::HostSession& session,
                       const std::vector<std::pair<int, float>>& params) {
  if (!session.open(kDebrisWarmSize.w, kDebrisWarmSize.h)) {
    std::fprintf(stderr, "instantiation failed at %ux%u\n", kDebrisWarmSize.w, kDebrisWarmSize.h);
    std::exit(1);
  }
  applyParameters(lib, session, params);
}

std::vector<DebrisWindow> timeDebris(const host::PluginLibrary& lib, Size s, int windows,
                                     const std::vector<std::pair<int, float>>& params) {
  host::HostSession session(lib);
  openDebrisSession(lib, session, params);
  host::InputTexture input;
  int warmup = 60 + kDebrisFramesAtSize;  // a second of motion: pieces born and in flight
  warmup += int((kWindow - (g_frameCalls + warmup) % kWindow) % kWindow);
  std::vector<DebrisWindow> out;
  std::vector<double> wall, cpu;
  double stages[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  Size now = kDebrisWarmSize;
  double firstMs = 0;
  for (int i = -warmup; i < windows * kWindow; ++i) {
    if (i == -kDebrisFramesAtSize) {
      now = s;
      session.resize(now.w, now.h);
    }
    const auto [frameMs, frameCpuMs] = timeDiscFrame(session, input, now, i + warmup);
    if (i == -warmup) firstMs = frameMs;
    if (i == -1) g_passTimes.last(stages);  // drop the warm-up's lines
    if (i < 0) continue;
    wall.push_back(frameMs);
    cpu.push_back(frameCpuMs);
    if ((i + 1) % kWindow == 0) {
      DebrisWindow w;
      w.wallMs = medianOf(wall);
      w.cpuMs = medianOf(cpu);
      w.firstFrameMs = firstMs;
      w.pieces = census::liveDebrisPieces();  // after the window's last frame, outside its timing
      if (g_passTimes.last(stages)) {
        w.mainMs = stages[5];
        w.debrisMs = stages[7];
      }
      out.push_back(w);
      wall.clear();
      cpu.clear();
    }
  }
  if (!session.violations().empty()) std::fprintf(stderr, "GL state: %s\n", session.violationText().c_str());
  return out;
}

// The same scene without debris ("Material" "None" in `params`): the median
// frame of each of `windows` windows, then one more window that sets
// "Material" to `materialValue` before its first frame, and its longest frame.
struct TurnOn {
  std::vector<double> offWall, offCpu;  // per window without debris
  double longestMs = 0, longestCpuMs = 0;
  int longestFrame = -1;  // within the window, 0 = the first with debris
};

TurnOn timeTurnOn(const host::PluginLibrary& lib, Size s, int windows, const std::vector<std::pair<int, float>>& params,
                  int materialIndex, float materialValue) {
  host::HostSession session(lib);
  openDebrisSession(lib, session, params);
  host::InputTexture input;
  const int warmup = 60 + kDebrisFramesAtSize;  // the fields settled on the same motion
  TurnOn out;
  std::vector<double> wall, cpu;
  Size now = kDebrisWarmSize;
  for (int i = -warmup; i < (windows + 1) * kWindow; ++i) {
    if (i == -kDebrisFramesAtSize) {
      now = s;
      session.resize(now.w, now.h);
    }
    if (i == windows * kWindow) lib.setParameter(session.instance(), uint32_t(materialIndex), materialValue);
    const auto [frameMs, frameCpuMs] = timeDiscFrame(session, input, now, i + warmup);
    if (i < 0) continue;
    if (i >= windows * kWindow) {
      if (frameMs > out.longestMs) {
        out.longestMs = frameMs;
        out.longestCpuMs = frameCpuMs;
        out.longestFrame = i - windows * kWindow;
      }
      continue;
    }
    wall.push_back(frameMs);
    cpu.push_back(frameCpuMs);
    if ((i + 1) % kWindow == 0) {
      out.offWall.push_back(medianOf(wall));
      out.offCpu.push_back(medianOf(cpu));
      wall.clear();
      cpu.clear();
    }
  }
  g_passTimes.collect();  // this run's lines are not read
  if (!session.violations().empty()) std::fprintf(stderr, "GL state: %s\n", session.violationText().c_str());
  return out;
}

}  // namespace

void printDebrisRows(const host::PluginLibrary& lib, const DebrisPlan& plan) {
  auto column = [](const std::vector<DebrisWindow>& ws, double DebrisWindow::*field) {
    std::vector<double> v;
    for (const DebrisWindow& w : ws) v.push_back(w.*field);
    return v;
  };
  auto with = [&](std::vector<std::pair<int, float>> params, float material) {
    params.push_back({plan.materialIndex, material});
    return params;
  };
  // Per material: the simulation and the atlas at 64x36, size-independent.
  std::vector<double> simMs;
  double firstMs = 0;
  for (const DebrisMaterialCase& m : plan.materials) {
    const std::vector<DebrisWindow> tiny = timeDebris(lib, Size{64, 36}, plan.windows, with(plan.params, m.value));
    simMs.push_back(medianOf(column(tiny, &DebrisWindow::debrisMs)));
    if (simMs.size() == 1 && !tiny.empty()) firstMs = tiny.front().firstFrameMs;
  }
  std::printf("\ndebris: Debris 1, person scope, a disc moving across (then --set); %d windows of %d frames,\n"
              "min / median of the windows. pieces: live at each window's end (read back between frames);\n"
              "frame, cpu: with debris; off ms, off cpu: the same scene with Material None; x copy: cpu over the\n"
              "copy pass's cpu, with/off; turn-on: the longest frame (wall / its cpu) of the window whose first\n"
              "frame turns debris on, and that frame's place in it; sim: simulation + atlas at 64x36 (ms).\n"
              "The first frame with debris (its programs made, at 160x90): %.1f ms\n",
              plan.windows, kWindow, firstMs);
  std::printf("%-11s %-10s %-4s %7s %15s %15s %15s %15s %7s %8s %11s %17s %15s %15s %9s %9s %6s\n", "material", "size",
              "bins", "pieces", "frame ms", "cpu ms", "off ms", "off cpu ms", "copy ms", "copy cpu", "x copy",
              "turn-on ms@frame", "main ms", "composite ms", "comp/main", "comp/copy", "sim");
  for (const bool binned : {true, false}) {
    if (!binned && !plan.unbinnedToo) break;
    setenv("FX_DEBRIS_BINS", binned ? "1" : "0", 1);  // read by each new instance
    for (const Size& s : plan.sizes)
      for (size_t k = 0; k < plan.materials.size(); ++k) {
        const DebrisMaterialCase& m = plan.materials[k];
        const std::vector<DebrisWindow> ws = timeDebris(lib, s, plan.windows, with(plan.params, m.value));
        const TurnOn on = timeTurnOn(lib, s, plan.windows, with(plan.params, plan.noneValue), plan.materialIndex,
                                     m.value);
        const CopyTiming copy = timeCopy(s, kWindow);
        std::vector<double> composite, pieces;
        for (const DebrisWindow& w : ws) {
          composite.push_back(std::max(0.0, w.debrisMs - simMs[k]));
          if (w.pieces >= 0) pieces.push_back(w.pieces);
        }
        const std::vector<double> wall = column(ws, &DebrisWindow::wallMs), cpu = column(ws, &DebrisWindow::cpuMs),
                                  mainMs = column(ws, &DebrisWindow::mainMs);
        char size[32], piecesText[32], ratios[32], turnOn[40];
        std::snprintf(size, sizeof size, "%ux%u", s.w, s.h);
        if (pieces.empty())
          std::snprintf(piecesText, sizeof piecesText, "?");
        else
          std::snprintf(piecesText, sizeof piecesText, "%.0f/%.0f", minOf(pieces), medianOf(pieces));
        const double copyCpu = std::max(copy.cpuMs, 1e-6);
        std::snprintf(ratios, sizeof ratios, "%.1f/%.1f", medianOf(cpu) / copyCpu, medianOf(on.offCpu) / copyCpu);
        std::snprintf(turnOn, sizeof turnOn, "%.0f/%.0f@%d", on.longestMs, on.longestCpuMs, on.longestFrame);
        std::printf("%-11s %-10s %-4s %7s %s %s %s %s %7.2f %8.2f %11s %17s %s %s %9.2f %9.1f %6.2f\n",
                    m.label.c_str(), size, binned ? "on" : "off", piecesText, minMedian(wall, 1, 15).c_str(),
                    minMedian(cpu, 1, 15).c_str(), minMedian(on.offWall, 1, 15).c_str(),
                    minMedian(on.offCpu, 1, 15).c_str(), copy.wallMs, copy.cpuMs, ratios, turnOn,
                    minMedian(mainMs, 2, 15).c_str(), minMedian(composite, 2, 15).c_str(),
                    medianOf(composite) / std::max(medianOf(mainMs), 1e-6),
                    medianOf(composite) / std::max(copy.wallMs, 1e-6), simMs[k]);
        std::fflush(stdout);
      }
  }
  unsetenv("FX_DEBRIS_BINS");
}

}  // namespace bench
