// Pass times: with FX_PASS_TIMES in the environment at load, the GPU time of
// each of the eight pass groups of a frame, averaged over every 30 frames of
// all instances, is printed to standard error. Off, it costs nothing.
#pragma once

namespace fxperf {

enum PassGroup { kStab = 0, kFields, kHist, kPre, kState, kMain, kBlit, kDebris, kPassGroups };

// Ends the open group's query and begins group k's.
void beginPassTiming(int k);
// Ends the open query, collects the results (waiting for the GPU) and prints
// the averages every 30th call.
void reportPassTimes();

}  // namespace fxperf
