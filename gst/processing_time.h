// The element's running figure for its processing time, the latency it adds
// to a live pipeline: it rises at once to a slower frame and sinks slowly
// (a sixteenth of the way per faster frame), so the figure covers the slow
// frames of a steady stream without holding one stall for ever. Frames that
// made a plugin instance (and compiled its programs) are not samples.
#pragma once
#include <atomic>
#include <cstdint>

namespace kgst {

class ProcessingTime {
 public:
  // One frame's time, nanoseconds, from the streaming thread.
  void add(int64_t ns);
  // The figure, nanoseconds; 0 before the first sample. Any thread.
  int64_t figure() const { return figure_.load(std::memory_order_relaxed); }
  // Whether the figure has moved far enough from the last one the pipeline
  // was told (`told`) to tell it again: a fifth higher, or below half.
  static bool worthTelling(int64_t figure, int64_t told);
  void reset() { figure_.store(0, std::memory_order_relaxed); }

 private:
  std::atomic<int64_t> figure_{0};
};

}  // namespace kgst
