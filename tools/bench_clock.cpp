/*
 * Reads a monotonic wall clock and the process CPU clock; a duration is the difference between two
 * readings.
 */
#include "tools/bench_clock.h"

#include <time.h>

#include <chrono>

namespace bench {

double nowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double processCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

}  // namespace bench
