// The pure half of the pass timer: which mode FX_PASS_TIMES selects, how the
// time between two marks is charged to the open pass group, and the summary
// line. Times come in as arguments, so all of it is tested without a clock.
#pragma once
#include <string>

namespace fxperf {

constexpr int kPassGroupCount = 8;
// The group names, by index, as the summary line prints them.
extern const char* const kPassGroupNames[kPassGroupCount];

enum class PassTimesMode {
  Off,  // FX_PASS_TIMES absent: nothing measured, nothing printed
  Gpu,  // GPU time of each group from elapsed-time queries (any other value)
  Cpu,  // "cpu": each group finished with glFinish and charged the process CPU time it took
};

// The mode for the value of FX_PASS_TIMES (null when the variable is absent).
// "cpu" in any case selects the CPU split; every other value, the empty one
// included, the GPU times, as it always has.
PassTimesMode passTimesModeFor(const char* value);

// Summed milliseconds per group over a window of frames. Marks carry a time in
// ms; the time from one mark to the next is charged to the group opened by the
// first.
class PassSplit {
 public:
  static constexpr int kFramesPerLine = 30;

  // Closes the open group at `nowMs` and opens group k (ignored out of range).
  void open(int k, double nowMs);
  // Closes the open group at `nowMs`; nothing is open afterwards.
  void close(double nowMs);
  // Charges group k a time measured elsewhere (a GPU query's result).
  void add(int k, double ms);
  // Counts a frame. Every kFramesPerLine-th call returns true and fills
  // `averages` with each group's time per frame, then starts a new window.
  bool endFrame(double averages[kPassGroupCount]);

  int openGroup() const { return open_; }

 private:
  double summedMs_[kPassGroupCount] = {};
  int open_ = -1;
  double openedAt_ = 0.0;
  int frames_ = 0;
};

// The passes inside a group, each charged the time from its own mark to the
// next mark (of a pass or a group) or the frame's end, summed per window of
// kFramesPerLine frames. Names are kept in the order they first appear;
// spaces in a name print as '-'.
class PassPartSplit {
 public:
  static constexpr int kMaxParts = 16;

  // Closes the open part at `nowMs` and opens the part `name` (a static
  // string); a seventeenth distinct name is not counted.
  void open(const char* name, double nowMs);
  // Closes the open part at `nowMs`; nothing is open afterwards.
  void close(double nowMs);
  // The window's line, "pass parts cpu ms: mask 1.000 ...", newline included,
  // each part's time per frame over `frames` frames; then a new window.
  std::string endWindow(int frames);

 private:
  const char* names_[kMaxParts] = {};
  double summedMs_[kMaxParts] = {};
  int count_ = 0;
  int open_ = -1;
  double openedAt_ = 0.0;
};

// The summary line, newline included: "passes ms: stab 1.000 fields ..." for
// GPU times, "passes cpu ms: stab ..." for the CPU split.
std::string passTimesLine(PassTimesMode mode, const double averages[kPassGroupCount]);

}  // namespace fxperf
