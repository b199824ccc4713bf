// Benchmark: renders the plugin through the headless host at several output
// sizes next to a plain texture copy drawn by the same host in the same run,
// each frame finished with glFinish. For each size it prints the process CPU
// time per frame (every thread of the process: llvmpipe draws on worker
// threads, so this is the rendering's cost, and it stays steady on a busy
// machine where the wall clock does not) and the wall clock, both as ratios to
// the copy; min and median over several runs. Figures, not a test: nothing
// here passes or fails.
//
// With the plugin's pass timer on (FX_PASS_TIMES, set here before the plugin
// loads), the GPU time of each stage is read from the plugin's own summary
// lines on standard error, giving the share of the frame the analysis takes.
// Then the debris rows (below), one per material, unless --no-debris.
//
// --split sets FX_PASS_TIMES=cpu instead: the plugin finishes each pass group
// with glFinish and charges it the process CPU time it took; the bench prints
// that split per group at each size, and nothing else.
//
//   kelo_bench [--plugin FILE] [--frames N] [--runs N] [--sizes 1280x720,1920x1080,3840x2160] [--set NAME=VALUE]...
//              [--no-debris] [--no-scope] [--split] [--debris-windows N] [--debris-unbinned] [--debris-switch]
//              [--materials all|LABEL,...] [--debris-sizes 1280x720,1920x1080] [--debris-only]
//
// --debris-switch prints only the moment the debris turns on, at 160x90: per
// run a new instance (its instantiation timed), 20 frames with "Debris" 0,
// then "Debris" 1; the longest of the 30 frames from the switch on, the
// median frame before it, and the frame on which the output first differs
// from a second instance kept at "Debris" 0 (the pieces shown). Process CPU
// and wall ms, min / median of the runs.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/gl.h"
#include "host/debris_census.h"
#include "host/gl_context.h"
#include "host/host_session.h"
#include "host/plugin_library.h"
#include "tools/copy_pass.h"
#include "tools/kelo_render/errors.h"
#include "tools/kelo_render/params.h"
#include "tools/kelo_render/renderer.h"
#include "tools/bench_clock.h"
#include "tools/pass_time_lines.h"

namespace {

struct Size {
  uint32_t w, h;
};

using bench::medianOf;
using bench::minOf;
using bench::nowMs;
using bench::processCpuMs;

// A picture with detail everywhere: gradients and a bright disc, opaque.
std::vector<uint8_t> picture(uint32_t w, uint32_t h) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      const float dx = (x - w * 0.5f) / h, dy = (y - h * 0.5f) / h;
      const bool disc = dx * dx + dy * dy < 0.09f;
      p[0] = disc ? 250 : uint8_t(255 * x / w);
      p[1] = disc ? 230 : uint8_t(255 * y / h);
      p[2] = disc ? 200 : 60;
      p[3] = 255;
    }
  return px;
}

// The plugin prints one pass-time line per 30 frame calls of all its
// instances; standard error goes through a pipe so the bench can read them.
class PassTimeReader {
 public:
  bool start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    readFd_ = fds[0];
    fcntl(readFd_, F_SETFL, O_NONBLOCK);
    savedErr_ = dup(2);
    dup2(fds[1], 2);
    close(fds[1]);
    return true;
  }
  // Every complete summary line since the last call; other lines are passed on.
  std::vector<bench::PassTimesLine> collect() {
    char buf[4096];
    ssize_t n;
    while ((n = read(readFd_, buf, sizeof buf)) > 0) pending_.append(buf, size_t(n));
    std::vector<bench::PassTimesLine> found;
    size_t eol;
    while ((eol = pending_.find('\n')) != std::string::npos) {
      const std::string line = pending_.substr(0, eol);
      pending_.erase(0, eol + 1);
      bench::PassTimesLine parsed;
      std::vector<std::pair<std::string, double>> parts;
      if (bench::parsePassTimesLine(line, parsed)) {
        found.push_back(std::move(parsed));
      } else if (bench::parsePassPartsLine(line, parts)) {
        parts_.push_back(std::move(parts));
      } else if (savedErr_ >= 0) {
        const std::string other = line + "\n";
        if (write(savedErr_, other.data(), other.size()) < 0) break;  // not ours: pass it on
      }
    }
    return found;
  }
  // Stage times (ms) of the last complete summary line since the last call.
  bool last(double stages[8]) {
    const std::vector<bench::PassTimesLine> lines = collect();
    if (lines.empty()) return false;
    std::copy(lines.back().ms.begin(), lines.back().ms.end(), stages);
    return true;
  }
  // The pass-part lines (CPU split) read by collect() since the last call.
  std::vector<std::vector<std::pair<std::string, double>>> takeParts() { return std::exchange(parts_, {}); }

 private:
  int readFd_ = -1, savedErr_ = -1;
  std::string pending_;
  std::vector<std::vector<std::pair<std::string, double>>> parts_;
};

PassTimeReader g_passTimes;
long g_frameCalls = 0;  // every FF_PROCESS_OPENGL of this process, for the plugin's 30-call windows
constexpr int kWindow = 30;

// One run's window: median wall clock and process CPU time per frame, and the
// pass-time lines the plugin printed meanwhile, averaged.
struct Timing {
  double medianMs = 0, cpuMs = 0;
  double stages[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<std::string> stageNames;
  bool haveStages = false;
  std::vector<std::pair<std::string, double>> parts;  // the passes inside the groups (CPU split)
};

// Renders `frames` measured frames (a multiple of 30, aligned with the plugin's
// pass-time windows) after a warm-up of at least three.
Timing timePlugin(const host::PluginLibrary& lib, Size s, int frames, const std::vector<std::pair<int, float>>& params) {
  host::HostSession session(lib);
  if (!session.open(s.w, s.h)) {
    std::fprintf(stderr, "instantiation failed at %ux%u\n", s.w, s.h);
    std::exit(1);
  }
  for (const auto& p : params) lib.setParameter(session.instance(), uint32_t(p.first), p.second);
  host::InputTexture input;
  input.upload(s.w, s.h, picture(s.w, s.h));
  // Warm-up: targets made, lazy programs compiled; padded so the measured
  // frames fill whole pass-time windows.
  int warmup = 3;
  warmup += int((kWindow - (g_frameCalls + warmup) % kWindow) % kWindow);
  std::vector<double> wall, cpu;
  Timing t;
  glFinish();  // nothing queued before the first frame is charged to it
  for (int i = -warmup; i < frames; ++i) {
    const double t0 = nowMs(), c0 = processCpuMs();
    session.process(&input, (i + warmup) / 60.0);
    ++g_frameCalls;
    glFinish();
    const double t1 = nowMs(), c1 = processCpuMs();
    if (i >= 0) {
      wall.push_back(t1 - t0);
      cpu.push_back(c1 - c0);
    }
    if (i == -1) {  // drop the warm-up's lines
      g_passTimes.collect();
      g_passTimes.takeParts();
    }
  }
  if (!session.violations().empty()) std::fprintf(stderr, "GL state: %s\n", session.violationText().c_str());
  t.medianMs = medianOf(wall);
  t.cpuMs = medianOf(cpu);
  const std::vector<bench::PassTimesLine> lines = g_passTimes.collect();
  const std::vector<double> average = bench::averageOf(lines);
  if (average.size() == 8) {
    std::copy(average.begin(), average.end(), t.stages);
    t.stageNames = lines.front().names;
    t.haveStages = true;
  }
  t.parts = bench::averagePartsOf(g_passTimes.takeParts());
  return t;
}

struct CopyTiming {
  double wallMs = 0, cpuMs = 0;
};

CopyTiming timeCopy(Size s, int frames) {
  host::HostFramebuffer out;
  out.create(s.w, s.h);
  host::InputTexture input;
  input.upload(s.w, s.h, picture(s.w, s.h));
  bench::CopyPass copy;
  copy.create();
  glBindFramebuffer(GL_FRAMEBUFFER, out.fbo());
  glViewport(0, 0, GLsizei(s.w), GLsizei(s.h));
  glFinish();
  std::vector<double> wall, cpu;
  for (int i = -3; i < frames; ++i) {
    const double t0 = nowMs(), c0 = processCpuMs();
    copy.draw(input.handle());
    glFinish();
    const double t1 = nowMs(), c1 = processCpuMs();
    if (i >= 0) {
      wall.push_back(t1 - t0);
      cpu.push_back(c1 - c0);
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  copy.release();
  return CopyTiming{medianOf(wall), medianOf(cpu)};
}

// "1280x720,1920x1080" -> sizes; throws CLI::ValidationError for anything else.
std::vector<Size> parseSizes(const std::string& text) {
  std::vector<Size> sizes;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    unsigned w = 0, h = 0;
    char x = 0, extra = 0;
    if (std::sscanf(item.c_str(), "%u%c%u%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w == 0 || h == 0)
      throw CLI::ValidationError("--sizes", "takes WIDTHxHEIGHT[,WIDTHxHEIGHT...], not \"" + item + "\"");
    sizes.push_back(Size{w, h});
    start = end + 1;
  }
  return sizes;
}

// "min/median" of a list, in a field of `width` characters.
std::string minMedian(const std::vector<double>& v, int decimals, int width) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f/%.*f", decimals, minOf(v), decimals, medianOf(v));
  char field[80];
  std::snprintf(field, sizeof field, "%*s", width, text);
  return field;
}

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
// ---- end debris rows --------------------------------------------------------

// ---- main table and CPU split ------------------------------------------------

// The machine's load (1, 5 and 15 minute averages), for the record.
std::string loadAverage() {
  char text[128] = "";
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (!std::fgets(text, sizeof text, f)) text[0] = '\0';
    std::fclose(f);
  }
  float a = 0, b = 0, c = 0;
  if (std::sscanf(text, "%f %f %f", &a, &b, &c) != 3) return "unknown";
  char out[64];
  std::snprintf(out, sizeof out, "%.2f %.2f %.2f", double(a), double(b), double(c));
  return out;
}

int decimalsFor(double ms) { return ms < 10 ? 2 : 1; }

// The fields' share: stages "stab" and "fields" over the sum of all eight.
double fieldsShare(const Timing& t) {
  double total = 0;
  for (double v : t.stages) total += v;
  return t.haveStages && total > 0 ? 100.0 * (t.stages[0] + t.stages[1]) / total : -1.0;
}

// Per size and run: the plugin with the given parameters, the same with a
// person scope and motion reveal, and the copy pass, one after the other.
// Without `fieldsOn` the scope columns are left out.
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
      const Timing fields = fieldsOn ? timePlugin(lib, s, frames, *fieldsOn) : Timing{};
      const CopyTiming copy = timeCopy(s, frames);
      plainCpu.push_back(plain.cpuMs);
      copyCpu.push_back(copy.cpuMs);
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

// The analysis field's size for an output size, as the plugin works it out:
// 480 wide, the output's aspect, at least 16 and at most 1080 high.
Size fieldSizeFor(Size s) {
  const double h = 480.0 * double(std::max<uint32_t>(1, s.h)) / double(std::max<uint32_t>(1, s.w));
  return Size{480, uint32_t(std::lround(std::clamp(h, 16.0, 1080.0)))};
}

// The CPU split (FX_PASS_TIMES=cpu): per size and setting, each pass group's
// process CPU time per frame, averaged over each run's windows, then each
// pass inside the groups next to a copy of the analysis field's size;
// min/median of the runs.
struct SplitSetting {
  const char* label;
  std::vector<std::pair<int, float>> params;
};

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
            parts.push_back(std::vector<double>(size_t(r), 0.0));
          }
        }
        for (size_t k = 0; k < partNames.size(); ++k) {
          double ms = 0;
          for (const auto& part : t.parts)
            if (part.first == partNames[k]) ms = part.second;
          parts[k].push_back(ms);
        }
        if (!t.haveStages) continue;
        names = t.stageNames;
        double sum = 0;
        for (int k = 0; k < 8; ++k) {
          groups[size_t(k)].push_back(t.stages[k]);
          sum += t.stages[k];
        }
        sums.push_back(sum);
      }
      const double copy = std::max(medianOf(copyCpu), 1e-6), fieldCopy = std::max(medianOf(fieldCopyCpu), 1e-6);
      std::printf("\n%ux%u, %s: frame (bench's own clock) %s ms, copy %s ms, field copy (%ux%u) %s ms\n", s.w, s.h,
                  setting.label, minMedian(frameCpu, 1, 0).c_str(), minMedian(copyCpu, 2, 0).c_str(), field.w, field.h,
                  minMedian(fieldCopyCpu, 3, 0).c_str());
      if (names.size() != 8) {
        std::printf("  no pass-time lines came from the plugin (was it built with the pass timer?)\n");
        continue;
      }
      std::printf("  %-8s %17s %8s %8s\n", "group", "cpu ms", "share", "/copy");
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
// The moment the debris turns on (see the head of the file).
void printDebrisSwitch(const host::PluginLibrary& lib, int runs) {
  constexpr uint32_t kW = 160, kH = 90;
  constexpr int kBefore = 20, kAfter = 30;
  // Both instances must draw alike on the same inputs: the demo clock follows
  // the host's time (read at the first frame in the process).
  setenv("FX_DEMO_CLOCK", "1", 1);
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

// ---- end main table and CPU split --------------------------------------------

struct BenchOptions {
  std::string plugin = render::defaultPluginPath();  // the installed one, else the build tree's
  int frames = kWindow;
  int runs = 3;
  bool split = false;
  std::vector<Size> sizes = {{1280, 720}, {1920, 1080}, {3840, 2160}};
  std::vector<std::string> sets;
  bool debrisRow = true;
  bool scopeColumns = true;
  int debrisWindows = 3;
  bool debrisUnbinned = false;
  bool debrisOnly = false;
  std::string materials;  // "all" or labels separated by commas; empty: the --set one, else "Auto"
  std::vector<Size> debrisSizes = {{1280, 720}, {1920, 1080}};
  bool debrisSwitch = false;
};

// Parses argv like kelo_render does (CLI11). Returns an exit code when the
// program should stop at once: 0 after --help, 2 for a bad command line.
std::optional<int> parseCommandLine(int argc, char** argv, BenchOptions& o) {
  CLI::App app{"Measures the plugin's process CPU time and wall clock per frame at several output sizes next to a "
               "plain texture copy drawn by the same host in the same run. Figures, not a test.",
               "kelo_bench"};
  std::string sizes, debrisSizes;
  app.add_option("--plugin", o.plugin, "the FFGL 2 plugin file to measure")->capture_default_str();
  app.add_option("--frames", o.frames, "measured frames per median, rounded up to a multiple of 30")
      ->check(CLI::Range(1, 100000))
      ->capture_default_str();
  app.add_option("--runs", o.runs, "runs per size; each figure is printed as min/median of the runs")
      ->check(CLI::Range(1, 1000))
      ->capture_default_str();
  app.add_flag("--split", o.split,
               "the per-pass CPU split instead of the tables: each pass group finished with glFinish and charged its "
               "process CPU time (FX_PASS_TIMES=cpu)");
  app.add_option("--sizes", sizes, "output sizes, WIDTHxHEIGHT separated by commas (default 1280x720,1920x1080,3840x2160)");
  app.add_option("--set", o.sets, "a parameter for every measured instance: NAME=VALUE, as kelo_render takes it; repeatable")
      ->allow_extra_args(false);
  bool noDebris = false, noScope = false;
  app.add_flag("--no-debris", noDebris, "leave out the debris rows");
  app.add_flag("--no-scope", noScope, "leave out the columns with a person scope and motion reveal (half the time)");
  app.add_option("--debris-windows", o.debrisWindows, "windows of 30 frames per debris row")
      ->check(CLI::Range(1, 1000))
      ->capture_default_str();
  app.add_flag("--debris-unbinned", o.debrisUnbinned,
               "measure the debris rows again with the screen-tile bins off (the full loop)");
  app.add_option("--materials", o.materials,
                 "debris rows for these \"Material\" labels, separated by commas, or \"all\" for the ten materials "
                 "(default: the one --set Material names, else Auto)");
  app.add_option("--debris-sizes", debrisSizes, "output sizes of the debris rows (default 1280x720,1920x1080)");
  app.add_flag("--debris-only", o.debrisOnly, "only the debris rows: no main table");
  app.add_flag("--debris-switch", o.debrisSwitch,
               "only the moment the debris turns on: instantiation, the longest frame after the switch, the frame "
               "pieces show");
  app.set_version_flag("--version", "kelo_bench " KELO_VERSION);
  try {
    app.parse(argc, argv);
    if (!sizes.empty()) o.sizes = parseSizes(sizes);
    if (!debrisSizes.empty()) o.debrisSizes = parseSizes(debrisSizes);
    o.debrisRow = !noDebris;
    if (o.debrisOnly && noDebris) throw CLI::ValidationError("--debris-only", "and --no-debris leave nothing to measure");
    o.scopeColumns = !noScope;
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::cout << "kelo_bench " KELO_VERSION "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "kelo_bench: error: %s (kelo_bench --help lists the options)\n", e.what());
    return 2;
  }
  o.frames = kWindow * ((o.frames + kWindow - 1) / kWindow);
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // a stopped run keeps the rows it finished
  BenchOptions options;
  if (const auto code = parseCommandLine(argc, argv, options)) return *code;
  const std::string& plugin = options.plugin;
  const int frames = options.frames;
  const std::vector<Size>& sizes = options.sizes;
  const std::vector<std::string>& sets = options.sets;

  // Read by the plugin when it loads: GPU times per group, or the CPU split.
  setenv("FX_PASS_TIMES", options.split ? "cpu" : "1", 1);
  g_passTimes.start();
  host::GLContext context;
  if (!context.create()) {
    std::fprintf(stderr, "no GL context: %s\n", context.error().c_str());
    return 1;
  }
  host::PluginLibrary lib;
  if (!lib.load(plugin)) {
    std::fprintf(stderr, "%s\n", lib.error().c_str());
    return 1;
  }
  // Parameters every measured instance gets, by name or display name, options by label.
  std::vector<std::pair<int, float>> settings;
  DebrisPlan debris;
  try {
    const render::ParamTable table = render::ParamTable::fromPlugin(lib);
    const render::ParamInfo* material = table.find("Material");
    std::optional<DebrisMaterialCase> setMaterial;
    for (const std::string& s : sets) {
      const render::ParamValue v = table.parseAssignment(s);
      settings.push_back({int(v.index), v.value});
      if (material && v.index == material->index)
        setMaterial = DebrisMaterialCase{v.label, v.value};
      else
        debris.params.push_back({int(v.index), v.value});
    }
    // The debris rows: Debris 1 and a person scope unless --set says otherwise,
    // one row per material.
    for (const char* name : {"Debris", "Scope"})
      if (const render::ParamInfo* p = table.find(name))
        debris.params.insert(debris.params.begin(), {int(p->index), 1.0f});
    if (material && material->isOption()) {
      debris.materialIndex = int(material->index);
      debris.noneValue = table.parseValue(*material, "None").value;
      std::vector<std::string> labels;
      if (options.materials == "all") {
        const std::string skip[] = {"None", "Auto"};  // "Auto" is one of the ten
        for (const std::string& label : material->options)
          if (label != skip[0] && label != skip[1]) labels.push_back(label);
      } else {
        for (size_t start = 0; !options.materials.empty() && start <= options.materials.size();) {
          size_t end = options.materials.find(',', start);
          if (end == std::string::npos) end = options.materials.size();
          labels.push_back(options.materials.substr(start, end - start));
          start = end + 1;
        }
      }
      for (const std::string& label : labels) {
        const render::ParamValue v = table.parseValue(*material, label);
        debris.materials.push_back({v.label, v.value});
      }
      if (debris.materials.empty())
        debris.materials.push_back(setMaterial ? *setMaterial
                                               : DebrisMaterialCase{"Auto", table.parseValue(*material, "Auto").value});
    }
    debris.sizes = options.debrisSizes;
    debris.windows = options.debrisWindows;
    debris.unbinnedToo = options.debrisUnbinned;
  } catch (const render::Error& e) {
    std::printf("kelo_bench: %s\n", e.what());  // standard error is the pass-time pipe by now
    return 2;
  }
  std::printf("renderer: %s\nplugin:   %s\nload average at the start: %s\n", context.renderer().c_str(),
              plugin.c_str(), loadAverage().c_str());
  for (const std::string& s : sets) std::printf("set:      %s\n", s.c_str());
  std::printf("\n");

  if (options.debrisSwitch) {
    printDebrisSwitch(lib, options.runs);
    return 0;
  }

  // Instantiation: the first compiles every program, the second takes them from the cache.
  {
    host::HostSession first(lib), second(lib);
    double t0 = nowMs();
    first.open(1280, 720);
    double t1 = nowMs();
    second.open(1280, 720);
    double t2 = nowMs();
    std::printf("first instantiation %.1f ms (programs compiled), second on the same context %.1f ms\n\n", t1 - t0,
                t2 - t1);
  }

  // With the fields at work: a person scope (input stabiliser) and motion reveal on.
  const int scope = lib.findParameter("Scope"), motionMode = lib.findParameter("Motion_Mode");
  std::vector<std::pair<int, float>> fieldsOn = settings;
  if (scope >= 0) fieldsOn.push_back({scope, 1.0f});
  if (motionMode >= 0) fieldsOn.push_back({motionMode, 1.0f});

  if (options.split) {
    std::vector<SplitSetting> splitSettings = {{"defaults", settings}};
    if (options.scopeColumns) splitSettings.push_back({"person scope + motion reveal", fieldsOn});
    printCpuSplit(lib, sizes, frames, options.runs, splitSettings);
  } else {
    if (!options.debrisOnly)
      printMainTable(lib, sizes, frames, options.runs, settings,
                     options.scopeColumns ? std::optional<std::vector<std::pair<int, float>>>(fieldsOn) : std::nullopt);
    if (options.debrisRow && debris.materialIndex < 0)
      std::printf("\ndebris: the plugin has no \"Material\" option; no debris rows\n");
    else if (options.debrisRow)
      printDebrisRows(lib, debris);
  }
  std::printf("\nload average at the end: %s\n", loadAverage().c_str());
  return 0;
}
