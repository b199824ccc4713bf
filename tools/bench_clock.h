// The benchmarks' two clocks: the wall clock, and the CPU time of the whole
// process (the host thread and llvmpipe's worker threads), in milliseconds.
#pragma once

namespace bench {

double nowMs();
double processCpuMs();

}  // namespace bench
