/*
 * Times an instance's frames by the CPU-side clock and by GPU timestamps, and appends a line to
 * the log when a window is due. frameBegin consults the shared switch, collects finished samples
 * and stamps the start; frameEnd stamps the end, moves the ring on and writes. Both use slot_ for
 * the same query pair, so they have to be called in turn.
 */
#include "perf/perf_log.h"

#include <cstdio>

#include "perf/perf_switch.h"
#include "platform/platform.h"

namespace fxperf {

namespace {
constexpr double kRecheckPeriod = 3.0;  // seconds between an instance's looks at the switch
}

void PerfLog::frameBegin() {
  const double now = perfClock();
  if (now >= nextCheck_) {
    nextCheck_ = now + kRecheckPeriod;
    const bool on = recheckPerfSwitch(now);
    folder_ = perfSwitch().folder;
    if (!on) {
      active_ = false;
      return;
    }
    // Only a change from off to on starts a window; restarting at every 3 s check would keep the 5
    // s line from ever falling due.
    if (!active_) window_.begin(now);
    active_ = true;
  } else if (!active_) {
    return;
  }

  frameStart_ = now;
  if (!queriesMade_) {
    glGenQueries(kRing, startQuery_);
    glGenQueries(kRing, endQuery_);
    queriesMade_ = true;
    for (bool& p : pending_) p = false;
    slot_ = 0;
  }
  collectSamples();
  // A slot whose result is still outstanding is not overwritten: this frame gets no GPU sample,
  // and frameEnd, making the same test, leaves slot_ where it is.
  if (!pending_[slot_]) glQueryCounter(startQuery_[slot_], GL_TIMESTAMP);
}

void PerfLog::collectSamples() {
  for (int k = 0; k < kRing; ++k) {
    if (!pending_[k]) continue;
    GLuint64 available = 0;
    glGetQueryObjectui64v(endQuery_[k], GL_QUERY_RESULT_AVAILABLE, &available);
    // Polling the end stamp is enough, as it was issued after the start stamp.
    if (!available) continue;  // still on its way: read in a later frame
    GLuint64 start = 0, end = 0;
    glGetQueryObjectui64v(startQuery_[k], GL_QUERY_RESULT, &start);
    glGetQueryObjectui64v(endQuery_[k], GL_QUERY_RESULT, &end);
    pending_[k] = false;
    if (start < end) window_.addGpu(double(end - start) / 1e6);
  }
}

void PerfLog::frameEnd(int width, int height, float renderScale) {
  if (!active_) return;
  const double now = perfClock();
  if (!pending_[slot_]) {
    glQueryCounter(endQuery_[slot_], GL_TIMESTAMP);
    pending_[slot_] = true;
    slot_ = (slot_ + 1) % kRing;
  }
  window_.addCpu((now - frameStart_) * 1000.0);
  if (now < window_.nextLog) return;

  const PerfLineLabels labels{perfTimestamp(), perfPluginName(), width, height, renderScale};
  if (std::FILE* file = platform::openForAppend(folder_ + "perf.log")) {
    const std::string line = perfLine(labels, window_, now);
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
  }
  // A line that could not be written is dropped; the window starts afresh.
  window_.begin(now);
}

void PerfLog::releaseQueries() {
  if (queriesMade_) {
    glDeleteQueries(kRing, startQuery_);
    glDeleteQueries(kRing, endQuery_);
  }
  queriesMade_ = false;
  for (bool& p : pending_) p = false;
  for (int k = 0; k < kRing; ++k) startQuery_[k] = endQuery_[k] = 0;
}

}  // namespace fxperf
