// Benchmark of the cell pre-pass: the plugin at default parameters with the
// pre-pass (as loaded) and without it (FX_NO_CELL_PASS at instantiation), in
// the same run, next to a plain texture copy drawn by the host. Each frame is
// finished with glFinish; the process CPU time (every driver thread, which is
// where llvmpipe works) and the wall time per frame are printed as the min
// and median over several runs, and as ratios to the copy's CPU time.
// Figures, not a test.
//
// With FX_PASS_TIMES in the environment each run of 30 frames also makes the
// plugin print its pass groups' GPU times (the "main" group holds the
// pre-pass and the main pass) to standard error, after the run's label.
//
//   kelo_cell_bench [--plugin FILE] [--sizes 1280x720,1920x1080] [--runs 3]
#include <time.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "host/gl.h"
#include "host/gl_context.h"
#include "host/host_session.h"
#include "host/plugin_library.h"
#include "tools/bench_clock.h"
#include "tools/copy_pass.h"
#include "tools/pass_time_lines.h"

namespace {

// Frames per run: one line of the plugin's pass times.
constexpr int kFrames = 30;
constexpr int kWarmup = 2;

struct Size {
  uint32_t w, h;
};

using bench::minOf;
using bench::processCpuMs;
double wallMs() { return bench::nowMs(); }
double median(std::vector<double> v) { return bench::medianOf(std::move(v)); }

// Gradients and a bright disc, opaque: detail everywhere.
std::vector<uint8_t> picture(uint32_t w, uint32_t h) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      const float u = float(x) / float(w), v = float(y) / float(h);
      const float d = (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f);
      p[0] = uint8_t(255.0f * u);
      p[1] = uint8_t(d < 0.04f ? 250.0f : 255.0f * v);
      p[2] = uint8_t(128.0f + 100.0f * (u - v));
      p[3] = 255;
    }
  return px;
}

struct PerFrame {
  double cpuMs = 0, wallMs = 0;
};

// One run of kFrames frames on a fresh instance, after kWarmup frames.
PerFrame runPlugin(const host::PluginLibrary& lib, Size s, bool perPixel) {
  if (perPixel)
    setenv("FX_NO_CELL_PASS", "1", 1);
  else
    unsetenv("FX_NO_CELL_PASS");
  host::HostSession session(lib);
  const bool opened = session.open(s.w, s.h);
  unsetenv("FX_NO_CELL_PASS");
  if (!opened) {
    std::fprintf(stderr, "instantiation failed\n");
    std::exit(1);
  }
  host::InputTexture input;
  input.upload(s.w, s.h, picture(s.w, s.h));
  double t = 0.0;
  for (int i = 0; i < kWarmup; ++i) {
    session.process(&input, t += 1.0 / 60.0);
    glFinish();
  }
  std::fprintf(stderr, "-- %ux%u %s\n", s.w, s.h, perPixel ? "per pixel" : "cell pre-pass");
  const double c0 = processCpuMs(), w0 = wallMs();
  for (int i = 0; i < kFrames; ++i) {
    session.process(&input, t += 1.0 / 60.0);
    glFinish();
  }
  const PerFrame f{(processCpuMs() - c0) / kFrames, (wallMs() - w0) / kFrames};
  if (!session.violations().empty()) std::fprintf(stderr, "GL state: %s\n", session.violationText().c_str());
  return f;
}

PerFrame runCopy(Size s) {
  bench::CopyScene scene;
  scene.make(s.w, s.h, picture(s.w, s.h));
  for (int i = 0; i < kWarmup; ++i) scene.draw();
  glFinish();
  const double c0 = processCpuMs(), w0 = wallMs();
  for (int i = 0; i < kFrames; ++i) {
    scene.draw();
    glFinish();
  }
  const PerFrame f{(processCpuMs() - c0) / kFrames, (wallMs() - w0) / kFrames};
  scene.release();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Measures the plugin with and without its cell pre-pass next to a plain texture copy. Figures, not a test."};
  std::string pluginPath = KELO_DEFAULT_PLUGIN;
  std::string sizesText = "1280x720,1920x1080";
  int runs = 3;
  app.add_option("--plugin", pluginPath, "the plugin file")->capture_default_str();
  app.add_option("--sizes", sizesText, "output sizes, WIDTHxHEIGHT separated by commas")->capture_default_str();
  app.add_option("--runs", runs, "runs per size and path")->check(CLI::Range(1, 50))->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  std::vector<Size> sizes;
  for (size_t start = 0; start <= sizesText.size();) {
    size_t end = sizesText.find(',', start);
    if (end == std::string::npos) end = sizesText.size();
    unsigned w = 0, h = 0;
    if (std::sscanf(sizesText.substr(start, end - start).c_str(), "%ux%u", &w, &h) != 2 || w == 0 || h == 0) {
      std::fprintf(stderr, "--sizes takes WIDTHxHEIGHT[,WIDTHxHEIGHT...]\n");
      return 2;
    }
    sizes.push_back(Size{w, h});
    start = end + 1;
  }

  host::GLContext context;
  if (!context.create()) {
    std::fprintf(stderr, "no OpenGL context: %s\n", context.error().c_str());
    return 1;
  }
  host::PluginLibrary lib;
  if (!lib.load(pluginPath)) {
    std::fprintf(stderr, "%s\n", lib.error().c_str());
    return 1;
  }
  std::printf("renderer: %s\n%d runs of %d frames per size and path, defaults; ms per frame, min / median\n",
              context.renderer().c_str(), runs, kFrames);
  std::printf("%-10s %-14s %17s %17s %17s\n", "size", "path", "cpu ms", "wall ms", "cpu / copy cpu");
  for (const Size s : sizes) {
    std::vector<double> copyCpu, copyWall, cpu[2], wall[2], ratio[2];
    for (int r = 0; r < runs; ++r) {
      const PerFrame c = runCopy(s);
      copyCpu.push_back(c.cpuMs);
      copyWall.push_back(c.wallMs);
      for (int path = 0; path < 2; ++path) {
        const PerFrame p = runPlugin(lib, s, path == 0);
        cpu[path].push_back(p.cpuMs);
        wall[path].push_back(p.wallMs);
        ratio[path].push_back(p.cpuMs / std::max(c.cpuMs, 1e-6));
      }
    }
    char label[32];
    std::snprintf(label, sizeof label, "%ux%u", s.w, s.h);
    std::printf("%-10s %-14s %8.2f %8.2f %8.2f %8.2f %17s\n", label, "copy", minOf(copyCpu), median(copyCpu),
                minOf(copyWall), median(copyWall), "");
    for (int path = 0; path < 2; ++path)
      std::printf("%-10s %-14s %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f\n", label, path == 0 ? "per pixel" : "cell pre-pass",
                  minOf(cpu[path]), median(cpu[path]), minOf(wall[path]), median(wall[path]), minOf(ratio[path]),
                  median(ratio[path]));
    std::fflush(stdout);
  }
  return 0;
}
