// Benchmark: renders the plugin through the headless host at several output
// sizes and prints the median milliseconds per frame (each frame finished
// with glFinish) next to a plain texture copy drawn by the same host in the
// same run. Figures, not a test: nothing here passes or fails.
//
// With the plugin's pass timer on (FX_PASS_TIMES, set here before the plugin
// loads), the GPU time of each stage is read from the plugin's own summary
// lines on standard error, giving the share of the frame the analysis takes.
//
// Then the debris row (below), unless --no-debris.
//
//   kelo_bench [--plugin FILE] [--frames N] [--sizes 1280x720,1920x1080,3840x2160] [--set NAME=VALUE]...
//              [--no-debris] [--debris-windows N] [--debris-unbinned]
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host/gl.h"
#include "host/gl_context.h"
#include "host/host_session.h"
#include "host/plugin_library.h"
#include "tools/copy_pass.h"
#include "tools/kelo_render/errors.h"
#include "tools/kelo_render/params.h"

namespace {

struct Size {
  uint32_t w, h;
};

double nowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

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

// The plugin prints one "passes ms:" line per 30 frame calls of all its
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
  // Stage times (ms) of the last complete summary line since the last call.
  bool last(double stages[8]) {
    char buf[4096];
    ssize_t n;
    while ((n = read(readFd_, buf, sizeof buf)) > 0) pending_.append(buf, size_t(n));
    bool found = false;
    size_t eol;
    while ((eol = pending_.find('\n')) != std::string::npos) {
      const std::string line = pending_.substr(0, eol);
      pending_.erase(0, eol + 1);
      double v[8];
      if (std::sscanf(line.c_str(),
                      "passes ms: stab %lf fields %lf hist %lf pre %lf state %lf main %lf blit %lf debris %lf", &v[0],
                      &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) == 8) {
        std::copy(v, v + 8, stages);
        found = true;
      } else if (savedErr_ >= 0) {
        const std::string other = line + "\n";
        if (write(savedErr_, other.data(), other.size()) < 0) break;  // not ours: pass it on
      }
    }
    return found;
  }

 private:
  int readFd_ = -1, savedErr_ = -1;
  std::string pending_;
};

PassTimeReader g_passTimes;
long g_frameCalls = 0;  // every FF_PROCESS_OPENGL of this process, for the plugin's 30-call windows
constexpr int kWindow = 30;

struct Timing {
  double medianMs = 0, cpuMs = 0;
  double stages[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  bool haveStages = false;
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
  for (int i = -warmup; i < frames; ++i) {
    const double t0 = nowMs(), c0 = threadCpuMs();
    session.process(&input, (i + warmup) / 60.0);
    ++g_frameCalls;
    const double c1 = threadCpuMs();
    glFinish();
    const double t1 = nowMs();
    if (i >= 0) {
      wall.push_back(t1 - t0);
      cpu.push_back(c1 - c0);
    }
    if (i == -1) g_passTimes.last(t.stages);  // drop the warm-up's lines
  }
  if (!session.violations().empty()) std::fprintf(stderr, "GL state: %s\n", session.violationText().c_str());
  t.medianMs = median(wall);
  t.cpuMs = median(cpu);
  t.haveStages = g_passTimes.last(t.stages);
  return t;
}

double timeCopy(Size s, int frames) {
  host::HostFramebuffer out;
  out.create(s.w, s.h);
  host::InputTexture input;
  input.upload(s.w, s.h, picture(s.w, s.h));
  bench::CopyPass copy;
  copy.create();
  glBindFramebuffer(GL_FRAMEBUFFER, out.fbo());
  glViewport(0, 0, GLsizei(s.w), GLsizei(s.h));
  std::vector<double> wall;
  for (int i = -3; i < frames; ++i) {
    const double t0 = nowMs();
    copy.draw(input.handle());
    glFinish();
    if (i >= 0) wall.push_back(nowMs() - t0);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  copy.release();
  return median(wall);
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

// ---- debris row -------------------------------------------------------------
// Debris at work: Material "Auto", Debris 1, a person scope, and an opaque disc
// with an alpha matte moving across a clear frame, so pieces keep being born
// and are alive while measured. Stage times come from the plugin's pass timer:
// "main" is the effect, "debris" the simulation, the atlas, the bins and the
// composite. The simulation and the atlas do not depend on the output size,
// so their cost is read at a 64x36 output and the composite is the rest.
// Each size runs --debris-windows windows of 30 frames (default 3); min and
// median of the windows. The second of motion that brings the pieces to life
// runs at 160x90 (a resize keeps the pieces), then three frames at the
// measured size. With --debris-unbinned the rows are measured again with the
// plugin's screen-tile bins off (FX_DEBRIS_BINS=0, read when an instance is
// made): the composite's full loop over all 96 pieces, same pixels.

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
};

std::vector<DebrisWindow> timeDebris(const host::PluginLibrary& lib, Size s, int windows) {
  constexpr Size kWarmSize{160, 90};
  constexpr int kFramesAtSize = 3;  // targets re-made at the measured size
  host::HostSession session(lib);
  if (!session.open(kWarmSize.w, kWarmSize.h)) {
    std::fprintf(stderr, "instantiation failed at %ux%u\n", kWarmSize.w, kWarmSize.h);
    std::exit(1);
  }
  for (const auto& p : {std::pair<const char*, float>{"Material", 1.0f}, {"Debris", 1.0f}, {"Scope", 1.0f}}) {
    const int index = lib.findParameter(p.first);
    if (index >= 0) lib.setParameter(session.instance(), uint32_t(index), p.second);
  }
  host::InputTexture input;
  int warmup = 60 + kFramesAtSize;  // a second of motion: pieces born and in flight
  warmup += int((kWindow - (g_frameCalls + warmup) % kWindow) % kWindow);
  std::vector<DebrisWindow> out;
  std::vector<double> wall, cpu;
  double stages[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  Size now = kWarmSize;
  double firstMs = 0;
  for (int i = -warmup; i < windows * kWindow; ++i) {
    if (i == -kFramesAtSize) {
      now = s;
      session.resize(now.w, now.h);
    }
    input.upload(now.w, now.h, movingDisc(now.w, now.h, i + warmup));
    const double t0 = nowMs(), c0 = threadCpuMs();
    session.process(&input, (i + warmup) / 60.0);
    ++g_frameCalls;
    const double c1 = threadCpuMs();
    glFinish();
    const double t1 = nowMs();
    if (i == -warmup) firstMs = t1 - t0;
    if (i == -1) g_passTimes.last(stages);  // drop the warm-up's lines
    if (i < 0) continue;
    wall.push_back(t1 - t0);
    cpu.push_back(c1 - c0);
    if ((i + 1) % kWindow == 0) {
      DebrisWindow w;
      w.wallMs = median(wall);
      w.cpuMs = median(cpu);
      w.firstFrameMs = firstMs;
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

void printDebrisRows(const host::PluginLibrary& lib, int windows, bool unbinnedToo) {
  auto minOf = [](std::vector<double> v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); };
  auto column = [](const std::vector<DebrisWindow>& ws, double DebrisWindow::*field) {
    std::vector<double> v;
    for (const DebrisWindow& w : ws) v.push_back(w.*field);
    return v;
  };
  const std::vector<DebrisWindow> tiny = timeDebris(lib, Size{64, 36}, windows);
  const double simMs = median(column(tiny, &DebrisWindow::debrisMs));
  std::printf("\ndebris: Material Auto, Debris 1, person scope, a disc moving across; %d windows of %d frames,\n"
              "min / median of the windows; simulation + atlas (at 64x36, size-independent) %.2f ms;\n"
              "the first frame with debris (its programs made, at 160x90): %.1f ms\n",
              windows, kWindow, simMs, tiny.empty() ? 0.0 : tiny.front().firstFrameMs);
  std::printf("%-11s %-5s %15s %13s %9s %15s %15s %11s %11s\n", "size", "bins", "frame ms", "cpu ms", "copy ms",
              "main ms", "composite ms", "comp/main", "comp/copy");
  for (const bool binned : {true, false}) {
    if (!binned && !unbinnedToo) break;
    setenv("FX_DEBRIS_BINS", binned ? "1" : "0", 1);  // read by each new instance
    for (const Size& s : {Size{1280, 720}, Size{1920, 1080}}) {
      const std::vector<DebrisWindow> ws = timeDebris(lib, s, windows);
      const double copy = timeCopy(s, kWindow);
      std::vector<double> composite;
      for (const DebrisWindow& w : ws) composite.push_back(std::max(0.0, w.debrisMs - simMs));
      const std::vector<double> wall = column(ws, &DebrisWindow::wallMs), cpu = column(ws, &DebrisWindow::cpuMs),
                                mainMs = column(ws, &DebrisWindow::mainMs);
      char label[32];
      std::snprintf(label, sizeof label, "%ux%u", s.w, s.h);
      std::printf("%-11s %-5s %7.1f/%7.1f %6.2f/%6.2f %9.2f %7.2f/%7.2f %7.2f/%7.2f %11.2f %11.1f\n", label,
                  binned ? "on" : "off", minOf(wall), median(wall), minOf(cpu), median(cpu), copy, minOf(mainMs),
                  median(mainMs), minOf(composite), median(composite),
                  median(composite) / std::max(median(mainMs), 1e-6), median(composite) / std::max(copy, 1e-6));
      std::fflush(stdout);
    }
  }
  unsetenv("FX_DEBRIS_BINS");
}
// ---- end debris row ---------------------------------------------------------

struct BenchOptions {
  std::string plugin = KELO_DEFAULT_PLUGIN;
  int frames = kWindow;
  std::vector<Size> sizes = {{1280, 720}, {1920, 1080}, {3840, 2160}};
  std::vector<std::string> sets;
  bool debrisRow = true;
  int debrisWindows = 3;
  bool debrisUnbinned = false;
};

// Parses argv like kelo_render does (CLI11). Returns an exit code when the
// program should stop at once: 0 after --help, 2 for a bad command line.
std::optional<int> parseCommandLine(int argc, char** argv, BenchOptions& o) {
  CLI::App app{"Measures the plugin's frame time at several output sizes next to a plain texture copy drawn by the "
               "same host in the same run. Figures, not a test.",
               "kelo_bench"};
  std::string sizes;
  app.add_option("--plugin", o.plugin, "the FFGL 2 plugin file to measure")->capture_default_str();
  app.add_option("--frames", o.frames, "measured frames per median, rounded up to a multiple of 30")
      ->check(CLI::Range(1, 100000))
      ->capture_default_str();
  app.add_option("--sizes", sizes, "output sizes, WIDTHxHEIGHT separated by commas (default 1280x720,1920x1080,3840x2160)");
  app.add_option("--set", o.sets, "a parameter for every measured instance: NAME=VALUE, as kelo_render takes it; repeatable")
      ->allow_extra_args(false);
  bool noDebris = false;
  app.add_flag("--no-debris", noDebris, "leave out the debris rows");
  app.add_option("--debris-windows", o.debrisWindows, "windows of 30 frames per debris row")
      ->check(CLI::Range(1, 1000))
      ->capture_default_str();
  app.add_flag("--debris-unbinned", o.debrisUnbinned,
               "measure the debris rows again with the screen-tile bins off (the full loop)");
  try {
    app.parse(argc, argv);
    if (!sizes.empty()) o.sizes = parseSizes(sizes);
    o.debrisRow = !noDebris;
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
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
  BenchOptions options;
  if (const auto code = parseCommandLine(argc, argv, options)) return *code;
  const std::string& plugin = options.plugin;
  const int frames = options.frames;
  const std::vector<Size>& sizes = options.sizes;
  const std::vector<std::string>& sets = options.sets;

  setenv("FX_PASS_TIMES", "1", 1);  // read by the plugin when it loads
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
  try {
    const render::ParamTable table = render::ParamTable::fromPlugin(lib);
    for (const std::string& s : sets) {
      const render::ParamValue v = table.parseAssignment(s);
      settings.push_back({int(v.index), v.value});
    }
  } catch (const render::Error& e) {
    std::printf("kelo_bench: %s\n", e.what());  // standard error is the pass-time pipe by now
    return 2;
  }
  std::printf("renderer: %s\nplugin:   %s\n", context.renderer().c_str(), plugin.c_str());
  for (const std::string& s : sets) std::printf("set:      %s\n", s.c_str());
  std::printf("\n");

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

  // The fields' share: stages "stab" and "fields" over the sum of all eight.
  auto share = [](const Timing& t) {
    double total = 0;
    for (double v : t.stages) total += v;
    return t.haveStages && total > 0 ? 100.0 * (t.stages[0] + t.stages[1]) / total : -1.0;
  };
  std::printf("median of %d frames; defaults, then with a person scope and motion reveal on\n", frames);
  std::printf("%-11s %10s %9s %7s %9s %11s %8s | %10s %11s %8s\n", "size", "plugin ms", "copy ms", "ratio", "cpu ms",
              "fields ms", "share", "plugin ms", "fields ms", "share");
  for (const Size& s : sizes) {
    const Timing plain = timePlugin(lib, s, frames, settings);
    const Timing fields = timePlugin(lib, s, frames, fieldsOn);
    const double copy = timeCopy(s, frames);
    char label[32];
    std::snprintf(label, sizeof label, "%ux%u", s.w, s.h);
    std::printf("%-11s %10.2f %9.2f %7.1f %9.3f %11.2f %7.1f%% | %10.2f %11.2f %7.1f%%\n", label, plain.medianMs, copy,
                plain.medianMs / std::max(copy, 1e-6), plain.cpuMs, plain.stages[0] + plain.stages[1], share(plain),
                fields.medianMs, fields.stages[0] + fields.stages[1], share(fields));
    std::fflush(stdout);
  }
  if (options.debrisRow) printDebrisRows(lib, options.debrisWindows, options.debrisUnbinned);
  return 0;
}
