// A one-line progress bar with frames per second and time left, redrawn in
// place on a terminal. Debian has no C++ progress-bar library; this is small.
#pragma once
#include <chrono>
#include <cstdio>
#include <string>

namespace render {

// The bar's text for `done` of `total` frames, `fps` frames per second,
// `width` characters of bar: "[#####.....]  12/150   8%  6.1 fps  0:23 left".
std::string progressLine(int done, int total, double fps, int width);

class ProgressBar {
 public:
  // `enabled`: draw at all (the caller decides: a terminal, not --quiet).
  // `total` 0: unknown, a count without a bar.
  ProgressBar(FILE* out, int total, bool enabled);
  ~ProgressBar() { finish(); }
  // Redraws at most ten times a second, and only once the render has run half a second.
  void update(int done);
  // Clears the line.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;
  FILE* out_;
  int total_;
  bool enabled_, drawn_ = false;
  Clock::time_point start_, last_;
};

}  // namespace render
