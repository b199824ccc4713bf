// The element's processing-time figure and when the pipeline is told again:
// the figure rises at once and sinks a sixteenth of the way per faster frame;
// a latency message goes out when the figure is more than a fifth above what
// the pipeline was last told, or below half of it (exact edges included).
#include <gtest/gtest.h>

#include <cstdint>

#include "gst/processing_time.h"

namespace {

constexpr int64_t kMs = 1000000;

struct TellCase {
  const char* name;
  int64_t figure, told;
  bool tell;
};

TEST(ProcessingTime, TellsThePipelineWhenTheFigureMovesByAFifthUpOrByHalfDown) {
  const TellCase cases[] = {
      {"nothing told yet, a first figure", 10 * kMs, 0, true},
      {"the same figure", 100 * kMs, 100 * kMs, false},
      {"a rise of a tenth", 110 * kMs, 100 * kMs, false},
      {"a rise of exactly a fifth", 120 * kMs, 100 * kMs, false},
      {"a rise of a fifth and a nanosecond", 120 * kMs + 1, 100 * kMs, true},
      {"a rise of a quarter", 125 * kMs, 100 * kMs, true},
      {"a rise of twice", 200 * kMs, 100 * kMs, true},
      {"a fall of a third", 67 * kMs, 100 * kMs, false},
      {"a fall to exactly half", 50 * kMs, 100 * kMs, false},
      {"a fall to a nanosecond below half", 50 * kMs - 1, 100 * kMs, true},
      {"a fall to nothing", 0, 100 * kMs, true},
  };
  for (const TellCase& c : cases)
    EXPECT_EQ(kgst::ProcessingTime::worthTelling(c.figure, c.told), c.tell)
        << c.name << ": figure " << c.figure << " ns, told " << c.told << " ns: "
        << (c.tell ? "the pipeline is not told" : "the pipeline is told");
}

TEST(ProcessingTime, RisesAtOnceAndSinksASixteenthPerFasterFrame) {
  kgst::ProcessingTime t;
  EXPECT_EQ(t.figure(), 0) << "a figure before the first sample";
  t.add(32 * kMs);
  EXPECT_EQ(t.figure(), 32 * kMs) << "the first sample is not the figure";
  t.add(16 * kMs);
  EXPECT_EQ(t.figure(), 31 * kMs) << "a faster frame does not take a sixteenth of the way down";
  t.add(31 * kMs);
  EXPECT_EQ(t.figure(), 31 * kMs) << "an equal frame moves the figure";
  t.add(64 * kMs);
  EXPECT_EQ(t.figure(), 64 * kMs) << "a slower frame does not raise the figure at once";
  t.add(0);
  EXPECT_EQ(t.figure(), 60 * kMs) << "a frame of no time does not take a sixteenth of the way down";
  t.reset();
  EXPECT_EQ(t.figure(), 0) << "a reset keeps the figure";
  t.add(5 * kMs);
  EXPECT_EQ(t.figure(), 5 * kMs) << "after a reset the first sample is not the figure";
}

}  // namespace
