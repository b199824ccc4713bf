#include "perf/pass_times.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "sdk/gl.h"

namespace fxperf {

namespace {

PassTimesMode modeFromEnvironment() {
  if (!platform::envExists("FX_PASS_TIMES")) return PassTimesMode::Off;
  const std::string value = platform::envValue("FX_PASS_TIMES");
  return passTimesModeFor(value.c_str());
}

// Process-wide; instances are driven from one GL thread at a time.
struct PassTimes {
  PassTimesMode mode = modeFromEnvironment();  // read when the library loads
  bool queriesMade = false;
  GLuint queries[kPassGroups] = {};
  bool pending[kPassGroups] = {};
  int openQuery = -1;
  PassSplit split;
  PassPartSplit parts;
};
PassTimes g_times;

double processCpuMs() { return double(platform::processCpuNanos()) / 1e6; }

void endOpenQuery() {
  if (g_times.openQuery < 0) return;
  glEndQuery(GL_TIME_ELAPSED);
  g_times.openQuery = -1;
}

void beginGpuTiming(int k) {
  if (!g_times.queriesMade) {
    glGenQueries(kPassGroups, g_times.queries);
    g_times.queriesMade = true;
  }
  endOpenQuery();
  glBeginQuery(GL_TIME_ELAPSED, g_times.queries[k]);
  g_times.pending[k] = true;
  g_times.openQuery = k;
}

// Collects the frame's query results into the window (a waiting read).
void collectGpuTimes() {
  endOpenQuery();
  for (int k = 0; k < kPassGroups; ++k) {
    if (!g_times.pending[k]) continue;
    GLuint64 ns = 0;
    glGetQueryObjectui64v(g_times.queries[k], GL_QUERY_RESULT, &ns);
    g_times.split.add(k, double(ns) / 1e6);
    g_times.pending[k] = false;
  }
}

}  // namespace

PassTimesMode passTimesMode() { return g_times.mode; }

void beginPassTiming(int k) {
  if (g_times.mode == PassTimesMode::Off || k < 0 || k >= kPassGroups) return;
  if (g_times.mode == PassTimesMode::Gpu) {
    beginGpuTiming(k);
    return;
  }
  // The work queued so far belongs to the group that is closing (or, for the
  // first group of a frame, to nobody): finish it before reading the clock.
  glFinish();
  const double now = processCpuMs();
  g_times.parts.close(now);
  g_times.split.open(k, now);
}

void beginPassPart(const char* name) {
  if (g_times.mode != PassTimesMode::Cpu || !name) return;
  glFinish();
  const double now = processCpuMs();
  g_times.parts.open(name, now);
  // The group is charged the pass's time too: its own clock restarts here.
  g_times.split.open(g_times.split.openGroup(), now);
}

void reportPassTimes() {
  if (g_times.mode == PassTimesMode::Off) return;
  if (g_times.mode == PassTimesMode::Gpu) {
    collectGpuTimes();
  } else {
    glFinish();
    const double now = processCpuMs();
    g_times.parts.close(now);
    g_times.split.close(now);
  }
  double averages[kPassGroups];
  if (g_times.split.endFrame(averages)) {
    std::fputs(passTimesLine(g_times.mode, averages).c_str(), stderr);
    if (g_times.mode == PassTimesMode::Cpu)
      std::fputs(g_times.parts.endWindow(PassSplit::kFramesPerLine).c_str(), stderr);
  }
}

}  // namespace fxperf
