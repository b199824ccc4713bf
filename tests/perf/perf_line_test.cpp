// The lines of perf.log and the window figures behind them, with times given
// as arguments (no clock is read).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "perf/perf_line.h"

namespace {

using fxperf::PerfLineLabels;
using fxperf::PerfWindow;

struct LineCase {
  const char* name;
  PerfLineLabels labels;
  double start, now;               // the window's start and end, seconds
  std::vector<double> cpu, gpu;    // per-frame times, ms
  const char* line;                // the whole line, as a reader sees it
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class PerfLineFormat : public ::testing::TestWithParam<LineCase> {};

TEST_P(PerfLineFormat, WritesTheExpectedLine) {
  const LineCase& c = GetParam();
  PerfWindow w;
  w.begin(c.start);
  EXPECT_DOUBLE_EQ(w.nextLog, c.start + 5.0);
  for (double ms : c.cpu) w.addCpu(ms);
  for (double ms : c.gpu) w.addGpu(ms);
  EXPECT_EQ(fxperf::perfLine(c.labels, w, c.now), c.line);
}

const LineCase kLines[] = {
    // 300 frames in 5 s: 60 fps; averages and maxima of both clocks.
    {"Typical",
     {"2026-12-13 23:59:58", "Kelo Torvane", 1920, 1080, 1.0f},
     100.0, 105.0, std::vector<double>(300, 2.5), {1.0, 3.0, 2.0},
     "2026-12-13 23:59:58  Kelo Torvane       1920x1080  scale 100%   60.0 fps  gpu   2.00 ms (max   3.00)"
     "  cpu  2.50 ms (max  2.50)\n"},
    // No GPU sample in the window: -1.00 and a maximum of 0.00.
    {"NoGpuSample",
     {"2026-01-02 03:04:05", "Kelo Torvane", 640, 360, 1.0f},
     0.0, 5.0, {4.0, 6.0}, {},
     "2026-01-02 03:04:05  Kelo Torvane        640x360   scale 100%    0.4 fps  gpu  -1.00 ms (max   0.00)"
     "  cpu  5.00 ms (max  6.00)\n"},
    // A render scale of 0.75 as 75%; 0.5 as 50%.
    {"Scale75",
     {"2026-01-02 03:04:05", "Kelo Torvane", 3840, 2160, 0.75f},
     0.0, 5.0, {1.0}, {0.5},
     "2026-01-02 03:04:05  Kelo Torvane       3840x2160  scale  75%    0.2 fps  gpu   0.50 ms (max   0.50)"
     "  cpu  1.00 ms (max  1.00)\n"},
    {"Scale50",
     {"2026-01-02 03:04:05", "Kelo Torvane", 7680, 4320, 0.5f},
     0.0, 5.0, {1.0}, {0.5},
     "2026-01-02 03:04:05  Kelo Torvane       7680x4320  scale  50%    0.2 fps  gpu   0.50 ms (max   0.50)"
     "  cpu  1.00 ms (max  1.00)\n"},
    // The name left-justified in 16 characters, an empty one as 16 spaces;
    // a longer one is not cut by the line (the name is cut where it is read).
    {"NamePadding",
     {"2026-01-02 03:04:05", "", 16, 16, 1.0f},
     0.0, 5.0, {1.0}, {},
     "2026-01-02 03:04:05                       16x16    scale 100%    0.2 fps  gpu  -1.00 ms (max   0.00)"
     "  cpu  1.00 ms (max  1.00)\n"},
    {"ShortName",
     {"2026-01-02 03:04:05", "Fx", 16, 16, 1.0f},
     0.0, 5.0, {1.0}, {},
     "2026-01-02 03:04:05  Fx                   16x16    scale 100%    0.2 fps  gpu  -1.00 ms (max   0.00)"
     "  cpu  1.00 ms (max  1.00)\n"},
    // Sizes wider than their fields push the line along rather than cut.
    {"WideSize",
     {"2026-01-02 03:04:05", "Kelo Torvane", 123456, 654321, 1.0f},
     0.0, 5.0, {1.0}, {},
     "2026-01-02 03:04:05  Kelo Torvane      123456x654321 scale 100%    0.2 fps  gpu  -1.00 ms (max   0.00)"
     "  cpu  1.00 ms (max  1.00)\n"},
    // A window shorter than 1 ms counts as 1 ms: 2 frames, 2000 fps.
    {"ShortWindow",
     {"2026-01-02 03:04:05", "Kelo Torvane", 64, 48, 1.0f},
     7.0, 7.0002, {0.05, 0.05}, {},
     "2026-01-02 03:04:05  Kelo Torvane         64x48    scale 100%  2000.0 fps  gpu  -1.00 ms (max   0.00)"
     "  cpu  0.05 ms (max  0.05)\n"},
    // A window without frames: the CPU average divides by 1.
    {"NoFrame",
     {"2026-01-02 03:04:05", "Kelo Torvane", 64, 48, 1.0f},
     0.0, 5.0, {}, {},
     "2026-01-02 03:04:05  Kelo Torvane         64x48    scale 100%    0.0 fps  gpu  -1.00 ms (max   0.00)"
     "  cpu  0.00 ms (max  0.00)\n"},
};

INSTANTIATE_TEST_SUITE_P(Lines, PerfLineFormat, ::testing::ValuesIn(kLines),
                         [](const ::testing::TestParamInfo<LineCase>& i) { return std::string(i.param.name); });

TEST(PerfWindowFigures, BeginForgetsTheLastWindow) {
  PerfWindow w;
  w.begin(1.0);
  w.addCpu(9.0);
  w.addGpu(7.0);
  w.begin(6.5);
  EXPECT_EQ(w.start, 6.5);
  EXPECT_EQ(w.nextLog, 11.5);
  EXPECT_EQ(w.cpuCount, 0);
  EXPECT_EQ(w.gpuCount, 0);
  EXPECT_EQ(w.cpuSum + w.cpuMax + w.gpuSum + w.gpuMax, 0.0);
}

TEST(PerfPluginName, IsTheRegisteredDisplayNameOrEmpty) {
  // No plugin is registered in this program: the name field is empty.
  EXPECT_EQ(fxperf::perfPluginName(), "");
}

}  // namespace
