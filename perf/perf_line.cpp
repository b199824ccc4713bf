/*
 * Gathers the CPU and GPU samples of a window and formats them as one log line. begin clears the
 * window, addCpu and addGpu feed it, and perfLine only reads it, so the caller has to call begin
 * again for the next one.
 */
#include "perf/perf_line.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/platform.h"
#include "sdk/plugin_registry.h"

namespace fxperf {

void PerfWindow::begin(double t) {
  *this = PerfWindow{};
  start = t;
  nextLog = t + kSeconds;
}

void PerfWindow::addCpu(double ms) {
  ++cpuCount;
  cpuMax = std::max(cpuMax, ms);
  cpuSum += ms;
}

void PerfWindow::addGpu(double ms) {
  ++gpuCount;
  gpuSum += ms;
  gpuMax = std::max(gpuMax, ms);
}

std::string perfLine(const PerfLineLabels& labels, const PerfWindow& w, double now) {
  const double cpuAvg = w.cpuSum / double(w.cpuCount < 1 ? 1 : w.cpuCount);
  const double gpuAvg = w.gpuCount > 0 ? w.gpuSum / double(w.gpuCount) : -1.0;
  // Each CPU sample stands for one frame: 300 samples in 5 s print 60.0 fps. The floor keeps the
  // divisor positive even if the clock stepped back.
  const double fps = double(w.cpuCount) / std::max(now - w.start, 0.001);
  const char* const format =
      "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms (max %5.2f)\n";
  auto print = [&](char* out, size_t size) {
    return std::snprintf(out, size, format, labels.timestamp.c_str(), labels.name.c_str(), labels.width,
                         labels.height, double(labels.scale) * 100.0, fps, gpuAvg, w.gpuMax, cpuAvg, w.cpuMax);
  };
  // The first pass only measures. The buffer has one more character for the NUL, which is left out
  // of the returned string.
  const int n = print(nullptr, 0);
  if (n <= 0) return {};
  std::vector<char> text(size_t(n) + 1);
  print(text.data(), text.size());
  return std::string(text.data(), size_t(n));
}

std::string perfTimestamp() {
  const std::tm local = platform::localTimeNow();
  char text[64] = {};
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, n);
}

std::string perfPluginName() {
  const FFPluginInfoRecord* info = ffgl::pluginInfoRecord();
  if (!info) return {};
  // The name field holds 16 characters and need not end in a NUL.
  const char* end = std::find(info->name, info->name + sizeof info->name, '\0');
  return std::string(info->name, end);
}

}  // namespace fxperf
