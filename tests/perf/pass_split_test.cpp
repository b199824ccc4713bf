// The pass timer's logic: the mode FX_PASS_TIMES selects, what each group is
// charged between marks, the 30-frame averages and the summary line. Times
// are given as arguments; nothing here reads a clock or measures anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "perf/pass_split.h"
#include "perf/pass_times.h"

namespace {

using fxperf::PassSplit;
using fxperf::PassTimesMode;

struct ModeCase {
  const char* value;  // null: the variable is absent
  PassTimesMode mode;
};

TEST(PassTimesMode, FollowsTheVariablesValue) {
  const ModeCase cases[] = {
      {nullptr, PassTimesMode::Off},  // absent: nothing at all, as before
      {"", PassTimesMode::Gpu},       // present with any value: GPU times, as before
      {"1", PassTimesMode::Gpu},
      {"gpu", PassTimesMode::Gpu},
      {"yes", PassTimesMode::Gpu},
      {"cpu", PassTimesMode::Cpu},
      {"CPU", PassTimesMode::Cpu},
      {"Cpu", PassTimesMode::Cpu},
      {"cp", PassTimesMode::Gpu},     // a prefix is not the word
      {"cpux", PassTimesMode::Gpu},   // nor is a longer word
      {"cpu ", PassTimesMode::Gpu},
      {"0", PassTimesMode::Gpu},      // present is present, whatever it says
  };
  for (const ModeCase& c : cases)
    EXPECT_EQ(fxperf::passTimesModeFor(c.value), c.mode) << (c.value ? c.value : "(absent)");
}

// One frame of marks: open(k, t) for each step, then close(t).
struct Mark {
  int group;  // -1: close
  double ms;
};

struct SplitCase {
  const char* name;
  std::vector<Mark> frame;  // the same marks, offset by 1000 ms, every frame
  double expected[fxperf::kPassGroupCount];
};

TEST(PassSplit, ChargesEachGroupFromItsMarkToTheNext) {
  const SplitCase cases[] = {
      {"the driver's order",
       {{0, 0}, {1, 2}, {2, 5}, {3, 5}, {4, 5}, {5, 5.5}, {6, 15.5}, {7, 16}, {-1, 19}},
       {2, 3, 0, 0, 0.5, 10, 0.5, 3}},
      {"a group opened twice adds up",
       {{5, 0}, {1, 1}, {5, 3}, {-1, 7}},
       {0, 2, 0, 0, 0, 5, 0, 0}},
      {"groups out of range are ignored and leave the open one running",
       {{0, 0}, {8, 1}, {-3, 2}, {-1, 4}},
       {4, 0, 0, 0, 0, 0, 0, 0}},
      {"a clock that steps back charges nothing",
       {{0, 10}, {1, 4}, {-1, 6}},
       {0, 2, 0, 0, 0, 0, 0, 0}},
      {"close with nothing open is harmless",
       {{-1, 0}, {3, 1}, {-1, 2}, {-1, 9}},
       {0, 0, 0, 1, 0, 0, 0, 0}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    PassSplit split;
    double averages[fxperf::kPassGroupCount] = {};
    for (int f = 0; f < PassSplit::kFramesPerLine; ++f) {
      for (const Mark& m : c.frame) {
        const double t = 1000.0 * f + m.ms;
        if (m.group == -1)
          split.close(t);
        else
          split.open(m.group, t);
      }
      EXPECT_EQ(split.openGroup(), -1);
      const bool line = split.endFrame(averages);
      EXPECT_EQ(line, f == PassSplit::kFramesPerLine - 1) << "frame " << f;
    }
    for (int k = 0; k < fxperf::kPassGroupCount; ++k)
      EXPECT_NEAR(averages[k], c.expected[k], 1e-9) << fxperf::kPassGroupNames[k];
  }
}

TEST(PassSplit, StartsEachWindowAfresh) {
  PassSplit split;
  double averages[fxperf::kPassGroupCount] = {};
  for (int f = 0; f < PassSplit::kFramesPerLine; ++f) {
    split.open(5, 0);
    split.close(30);
    split.endFrame(averages);
  }
  EXPECT_DOUBLE_EQ(averages[5], 30.0);
  split.add(1, 3.0 * PassSplit::kFramesPerLine);  // one GPU result in the second window
  split.add(2, -1.0);                             // a negative time is not a time
  split.add(9, 5.0);                              // nor is a group that does not exist
  for (int f = 0; f < PassSplit::kFramesPerLine; ++f) split.endFrame(averages);
  EXPECT_DOUBLE_EQ(averages[5], 0.0);
  EXPECT_DOUBLE_EQ(averages[1], 3.0);
  EXPECT_DOUBLE_EQ(averages[2], 0.0);
}

TEST(PassTimesLine, NamesTheEightGroupsInOrder) {
  const double a[fxperf::kPassGroupCount] = {1, 2.5, 0, 0, 0.0004, 123.4567, 0.25, 7};
  EXPECT_EQ(fxperf::passTimesLine(PassTimesMode::Gpu, a),
            "passes ms: stab 1.000 fields 2.500 hist 0.000 pre 0.000 state 0.000 main 123.457 blit 0.250 "
            "debris 7.000\n");
  EXPECT_EQ(fxperf::passTimesLine(PassTimesMode::Cpu, a),
            "passes cpu ms: stab 1.000 fields 2.500 hist 0.000 pre 0.000 state 0.000 main 123.457 blit 0.250 "
            "debris 7.000\n");
  // The names match the driver's group indexes.
  EXPECT_STREQ(fxperf::kPassGroupNames[fxperf::kStab], "stab");
  EXPECT_STREQ(fxperf::kPassGroupNames[fxperf::kMain], "main");
  EXPECT_STREQ(fxperf::kPassGroupNames[fxperf::kDebris], "debris");
}

// Each pass is charged from its own mark to the next mark, in the order the
// passes first ran; a pass that appears again adds to its own sum; the line
// divides by the window's frames and starts the next window at zero.
TEST(PassPartSplit, ChargesEachPassFromItsMarkToTheNext) {
  fxperf::PassPartSplit parts;
  for (int f = 0; f < 2; ++f) {
    const double t = 100.0 * f;
    parts.open("mask", t + 1.0);
    parts.open("mask blur across", t + 3.0);  // mask: 2
    parts.open("physics", t + 4.5);           // blur: 1.5
    parts.close(t + 10.5);                    // physics: 6
    parts.close(t + 50.0);                    // nothing open: nothing charged
    parts.open("mask", t + 60.0);
    parts.close(t + 61.0);                    // mask again: 1 more
  }
  EXPECT_EQ(parts.endWindow(2), "pass parts cpu ms: mask 3.000 mask-blur-across 1.500 physics 6.000\n");
  EXPECT_EQ(parts.endWindow(2), "pass parts cpu ms: mask 0.000 mask-blur-across 0.000 physics 0.000\n");
}

}  // namespace
