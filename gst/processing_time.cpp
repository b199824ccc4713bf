/*
 * Keeps the running figure with a separate load and store, so only one thread may call add().
 */
#include "gst/processing_time.h"

namespace kgst {

void ProcessingTime::add(int64_t ns) {
  const int64_t now = figure();
  // From 3200, a sample of 1600 gives 3200 - 1600 / 16 = 3100.
  figure_.store(ns >= now || now == 0 ? ns : now - (now - ns) / 16, std::memory_order_relaxed);
}

bool ProcessingTime::worthTelling(int64_t figure, int64_t told) {
  return figure > told + told / 5 || figure < told / 2;
}

}  // namespace kgst
