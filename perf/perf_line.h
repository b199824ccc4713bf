// One line of perf.log and the figures of the window it sums up. Pure: the
// times come in as arguments, so the format is tested with any clock.
#pragma once
#include <cstdint>
#include <string>

namespace fxperf {

// The frames of one measuring window (times in seconds, figures in ms).
struct PerfWindow {
  double start = 0.0;    // when the window began
  double nextLog = 0.0;  // when its line is due
  double cpuSum = 0.0, cpuMax = 0.0;
  double gpuSum = 0.0, gpuMax = 0.0;
  int32_t cpuCount = 0, gpuCount = 0;

  static constexpr double kSeconds = 5.0;  // one line about every 5 s

  // A fresh window at time t; its line is due kSeconds later.
  void begin(double t);
  void addCpu(double ms);
  void addGpu(double ms);
};

// What a line shows besides the window's figures.
struct PerfLineLabels {
  std::string timestamp;  // local time, "%Y-%m-%d %H:%M:%S"
  std::string name;       // the plugin's display name, at most 16 characters
  int width = 0, height = 0;
  float scale = 1.0f;
};

// The line for a window that ends at `now`, newline included: averages over
// the window (GPU -1.00 when it has no sample), frames per second over at
// least 1 ms.
std::string perfLine(const PerfLineLabels& labels, const PerfWindow& window, double now);

// The current local time as a line's timestamp.
std::string perfTimestamp();

// The registered plugin's display name, at most 16 characters; empty when no
// plugin is registered.
std::string perfPluginName();

}  // namespace fxperf
