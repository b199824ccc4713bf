#include "perf/pass_split.h"

#include <cctype>
#include <cstdio>

namespace fxperf {

const char* const kPassGroupNames[kPassGroupCount] = {"stab", "fields", "hist", "pre",
                                                      "state", "main", "blit", "debris"};

PassTimesMode passTimesModeFor(const char* value) {
  if (!value) return PassTimesMode::Off;
  const char cpu[] = "cpu";
  for (int i = 0; i < 4; ++i) {
    const char c = char(std::tolower(static_cast<unsigned char>(value[i])));
    if (c != cpu[i]) return PassTimesMode::Gpu;
    if (c == '\0') break;
  }
  return PassTimesMode::Cpu;
}

void PassSplit::open(int k, double nowMs) {
  if (k < 0 || k >= kPassGroupCount) return;
  close(nowMs);
  open_ = k;
  openedAt_ = nowMs;
}

void PassSplit::close(double nowMs) {
  if (open_ < 0) return;
  // A clock that stepped back charges nothing rather than a negative time.
  if (nowMs > openedAt_) summedMs_[open_] += nowMs - openedAt_;
  open_ = -1;
}

void PassSplit::add(int k, double ms) {
  if (k >= 0 && k < kPassGroupCount && ms > 0.0) summedMs_[k] += ms;
}

bool PassSplit::endFrame(double averages[kPassGroupCount]) {
  if (++frames_ % kFramesPerLine != 0) return false;
  for (int k = 0; k < kPassGroupCount; ++k) {
    averages[k] = summedMs_[k] / kFramesPerLine;
    summedMs_[k] = 0.0;
  }
  return true;
}

std::string passTimesLine(PassTimesMode mode, const double averages[kPassGroupCount]) {
  std::string line = mode == PassTimesMode::Cpu ? "passes cpu ms:" : "passes ms:";
  char figure[64];
  for (int k = 0; k < kPassGroupCount; ++k) {
    std::snprintf(figure, sizeof figure, " %s %.3f", kPassGroupNames[k], averages[k]);
    line += figure;
  }
  return line + "\n";
}

}  // namespace fxperf
