/*
 * Charges the time between marks to the group or part that is open and turns the sums into
 * per-frame averages and text. Opening a valid entry first closes the one before it, so intervals
 * never overlap within a splitter. Group sums are cleared by endFrame, part sums by endWindow.
 */
#include "perf/pass_split.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace fxperf {

const char* const kPassGroupNames[kPassGroupCount] = {"stab", "fields", "hist", "pre",
                                                      "state", "main", "blit", "debris"};

PassTimesMode passTimesModeFor(const char* value) {
  if (!value) return PassTimesMode::Off;
  const char cpu[] = "cpu";
  // Four steps cover the three letters and the terminator: "CPU" matches, "cpus" fails on its
  // fourth character, and "cp" fails at its NUL before anything beyond it is read.
  for (int i = 0; i < 4; ++i) {
    const char c = char(std::tolower(static_cast<unsigned char>(value[i])));
    if (c != cpu[i]) return PassTimesMode::Gpu;
    if (c == '\0') break;
  }
  return PassTimesMode::Cpu;
}

void PassSplit::open(int k, double nowMs) {
  // An index out of range leaves the open group running; -1 arrives here when a part is opened
  // while no group is.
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

void PassPartSplit::open(const char* name, double nowMs) {
  close(nowMs);
  int k = 0;
  while (k < count_ && std::strcmp(names_[k], name) != 0) ++k;
  if (k == count_) {
    // With the table full, the previous part is already closed, so this time goes to no part.
    if (count_ == kMaxParts) return;
    names_[count_++] = name;
  }
  open_ = k;
  openedAt_ = nowMs;
}

void PassPartSplit::close(double nowMs) {
  if (open_ < 0) return;
  if (nowMs > openedAt_) summedMs_[open_] += nowMs - openedAt_;
  open_ = -1;
}

std::string PassPartSplit::endWindow(int frames) {
  std::string line = "pass parts cpu ms:";
  char figure[96];
  for (int k = 0; k < count_; ++k) {
    std::string name = names_[k];
    for (char& c : name)
      if (c == ' ') c = '-';
    // A sum of 60 ms over 30 frames prints 2.000. The name stays after its sum is cleared, so a
    // part idle in the next window prints 0.000.
    std::snprintf(figure, sizeof figure, " %s %.3f", name.c_str(), summedMs_[k] / double(frames > 0 ? frames : 1));
    line += figure;
    summedMs_[k] = 0.0;
  }
  return line + "\n";
}

}  // namespace fxperf
