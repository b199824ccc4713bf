// Pass times: FX_PASS_TIMES in the environment at load switches them on.
// Any value but "cpu": the GPU time of each of the eight pass groups of a
// frame, from elapsed-time queries. "cpu": each group is finished with
// glFinish and charged the process's CPU time it took (llvmpipe draws on
// worker threads of the process, so this counts the rendering); a bench mode
// only, since every group waits for the GPU. Either way the averages over
// every 30 frames of all instances are printed to standard error. Off, it
// costs nothing.
#pragma once

#include "perf/pass_split.h"

namespace fxperf {

enum PassGroup { kStab = 0, kFields, kHist, kPre, kState, kMain, kBlit, kDebris, kPassGroups };
static_assert(kPassGroups == kPassGroupCount, "eight pass groups, named in pass_split.cpp");

// Ends the open group's measurement and begins group k's.
void beginPassTiming(int k);
// In the CPU split only: finishes the work queued so far, charges it to the
// open pass (or group) and opens the pass `name` inside the current group
// (a static string). Does nothing in the other modes.
void beginPassPart(const char* name);
// Ends the open measurement, collects the results (waiting for the GPU) and
// prints the averages every 30th call.
void reportPassTimes();

// The mode read when the library loaded.
PassTimesMode passTimesMode();

}  // namespace fxperf
