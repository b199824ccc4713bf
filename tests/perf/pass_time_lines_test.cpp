// The benchmark's reading of the plugin's pass-time lines, and the min and
// median it prints: which lines count, what each holds, how runs average.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/pass_time_lines.h"

namespace {

using bench::PassTimesLine;

const std::vector<std::string> kNames = {"stab", "fields", "hist", "pre", "state", "main", "blit", "debris"};

struct LineCase {
  const char* text;
  bool accepted;
  bool cpu;
  double main;  // the "main" figure when accepted
};

TEST(PassTimesLines, ReadsBothKindsAndNothingElse) {
  const LineCase cases[] = {
      {"passes ms: stab 1.000 fields 2.500 hist 0.000 pre 0.000 state 0.000 main 123.457 blit 0.250 debris 7.000",
       true, false, 123.457},
      {"passes cpu ms: stab 1.000 fields 2.500 hist 0.000 pre 0.000 state 0.000 main 480.125 blit 0.250 debris 7.000",
       true, true, 480.125},
      // Seven groups, nine groups, a figure that is not a number, a name without a figure.
      {"passes ms: stab 1.000 fields 2.500 hist 0.000 pre 0.000 state 0.000 main 1.000 blit 0.250", false, false, 0},
      {"passes ms: stab 1 fields 2 hist 0 pre 0 state 0 main 1 blit 0 debris 7 extra 1", false, false, 0},
      {"passes ms: stab 1 fields 2 hist 0 pre 0 state 0 main 1.5x blit 0 debris 7", false, false, 0},
      {"passes ms: stab 1 fields 2 hist 0 pre 0 state 0 main 1 blit 0 debris", false, false, 0},
      // Other lines on standard error are someone else's.
      {"Fragment Shader error: 0:1(1): syntax error", false, false, 0},
      {"", false, false, 0},
      {"passes gpu ms: stab 1 fields 2 hist 0 pre 0 state 0 main 1 blit 0 debris 7", false, false, 0},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.text);
    PassTimesLine line;
    ASSERT_EQ(bench::parsePassTimesLine(c.text, line), c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(line.cpu, c.cpu);
    EXPECT_EQ(line.names, kNames);
    ASSERT_EQ(line.ms.size(), 8u);
    EXPECT_DOUBLE_EQ(line.ms[5], c.main);
  }
}

PassTimesLine lineOf(bool cpu, std::vector<double> ms, std::vector<std::string> names = kNames) {
  PassTimesLine l;
  l.cpu = cpu;
  l.names = std::move(names);
  l.ms = std::move(ms);
  return l;
}

TEST(PassTimesLines, AveragesLinesOfOneKindGroupByGroup) {
  const std::vector<double> a = {1, 2, 0, 0, 0, 100, 0, 4}, b = {3, 4, 0, 0, 0, 200, 0, 0};
  const std::vector<double> mean = bench::averageOf({lineOf(true, a), lineOf(true, b)});
  EXPECT_EQ(mean, (std::vector<double>{2, 3, 0, 0, 0, 150, 0, 2}));
  EXPECT_TRUE(bench::averageOf({}).empty());
  // Lines of both kinds, or naming other groups, are not one measurement.
  EXPECT_TRUE(bench::averageOf({lineOf(true, a), lineOf(false, b)}).empty());
  std::vector<std::string> swapped = kNames;
  std::swap(swapped[0], swapped[1]);
  EXPECT_TRUE(bench::averageOf({lineOf(false, a), lineOf(false, b, swapped)}).empty());
}

TEST(PassTimesLines, MinAndMedianOfRuns) {
  struct Case {
    std::vector<double> runs;
    double min, median;
  };
  const Case cases[] = {
      {{}, 0, 0},
      {{7}, 7, 7},
      {{731, 458, 2390}, 458, 731},     // order does not matter
      {{4, 1, 3, 2}, 1, 3},             // an even count: the upper middle run
      {{5, 5, 9, 5, 1}, 1, 5},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(bench::minOf(c.runs), c.min);
    EXPECT_DOUBLE_EQ(bench::medianOf(c.runs), c.median);
  }
}

// The pass-part lines: any number of passes, in order; a name without its
// figure or a figure that is not a number refuses the line; a pass missing
// from one window's line counts 0 there in the average.
TEST(PassTimesLines, ReadsAndAveragesPassPartLines) {
  std::vector<std::pair<std::string, double>> a, b, bad;
  ASSERT_TRUE(bench::parsePassPartsLine("pass parts cpu ms: mask 4.000 physics 70.500", a));
  ASSERT_TRUE(bench::parsePassPartsLine("pass parts cpu ms: mask 2.000 physics 69.500 reveal-history 8.000", b));
  EXPECT_FALSE(bench::parsePassPartsLine("pass parts cpu ms: mask 4.000 physics", bad));
  EXPECT_FALSE(bench::parsePassPartsLine("pass parts cpu ms: mask 4.0x", bad));
  EXPECT_FALSE(bench::parsePassPartsLine("passes cpu ms: mask 4.000", bad));
  const auto average = bench::averagePartsOf({a, b});
  const std::vector<std::pair<std::string, double>> expected = {
      {"mask", 3.0}, {"physics", 70.0}, {"reveal-history", 4.0}};
  EXPECT_EQ(average, expected);
}

}  // namespace
