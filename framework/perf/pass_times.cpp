/*
 * Measures GPU time per pass group with GL timer queries and prints averages to stderr.
 * beginPassTiming closes the running group and opens the next, so passes need no end call;
 * reportPassTimes closes the last one and collects the results, and must run once per frame for
 * the averages to hold.
 */
#include "framework/perf/pass_times.h"

#include <cstdint>
#include <cstdio>

#include "platform/platform.h"
#include "sdk/gl.h"

namespace fxperf {

namespace {

// Process-wide; instances are driven from one GL thread at a time.
struct PassTimes {
  bool enabled = platform::envExists("FX_PASS_TIMES");  // read when the library loads
  bool queriesMade = false;
  GLuint queries[kPassGroups] = {};
  bool pending[kPassGroups] = {};
  double accumulatedMs[kPassGroups] = {};
  int open = -1;
  int frames = 0;
};
PassTimes g_times;

void endOpenPass() {
  if (g_times.open < 0) return;
  glEndQuery(GL_TIME_ELAPSED);
  g_times.open = -1;
}

}  // namespace

void beginPassTiming(int k) {
  if (!g_times.enabled || k < 0 || k >= kPassGroups) return;
  if (!g_times.queriesMade) {
    glGenQueries(kPassGroups, g_times.queries);
    g_times.queriesMade = true;
  }
  // GL allows one active GL_TIME_ELAPSED query at a time, so the previous group must end first.
  endOpenPass();
  glBeginQuery(GL_TIME_ELAPSED, g_times.queries[k]);
  g_times.pending[k] = true;
  g_times.open = k;
}

void reportPassTimes() {
  if (!g_times.enabled) return;
  endOpenPass();
  for (int k = 0; k < kPassGroups; ++k) {
    if (!g_times.pending[k]) continue;
    GLuint64 ns = 0;
    // Asking for GL_QUERY_RESULT waits until the GPU has finished that query.
    glGetQueryObjectui64v(g_times.queries[k], GL_QUERY_RESULT, &ns);
    g_times.accumulatedMs[k] += double(ns) / 1e6;
    g_times.pending[k] = false;
  }
  // The divisor is the 30 frames, not the runs: a group taking 3 ms on 10 of them prints 1.000.
  if (++g_times.frames % 30 == 0) {
    const double* a = g_times.accumulatedMs;
    std::fprintf(stderr,
                 "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit %.3f debris %.3f\n",
                 a[0] / 30, a[1] / 30, a[2] / 30, a[3] / 30, a[4] / 30, a[5] / 30, a[6] / 30, a[7] / 30);
    for (double& v : g_times.accumulatedMs) v = 0.0;
  }
}

}  // namespace fxperf
