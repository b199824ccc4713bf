// The performance log of one instance: with the log on (perf_switch.h), one
// line about every 5 s appended to "perf.log" in the settings folder: output
// size, render scale, frame rate, GPU and CPU time per frame. GPU time comes
// from a ring of four timestamp-query pairs read only once the GPU reports
// them available, so no frame ever waits for the GPU.
#pragma once
#include <cstdint>
#include <string>

#include "perf/perf_line.h"
#include "sdk/gl.h"

namespace fxperf {

class PerfLog {
 public:
  static constexpr int kRing = 4;

  // After the driver has read the host viewport, before the first pass.
  void frameBegin();
  // Last in the frame, with the viewport size read at its start.
  void frameEnd(int width, int height, float renderScale);
  // Clean-up hook: deletes the queries; the next active frame makes new ones.
  void releaseQueries();

  bool active() const { return active_; }
  bool queriesMade() const { return queriesMade_; }
  const std::string& folder() const { return folder_; }

 private:
  void collectSamples();

  bool active_ = false;
  bool queriesMade_ = false;
  GLuint startQuery_[kRing] = {}, endQuery_[kRing] = {};
  bool pending_[kRing] = {};
  int32_t slot_ = 0;
  double nextCheck_ = 0.0;
  double frameStart_ = 0.0;
  PerfWindow window_;
  std::string folder_;  // ends in the path separator, or empty
};

}  // namespace fxperf
