// The shared comparator on its own: what counts as close, where the worst
// texel is, and that NaN never passes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/texel_compare.h"

namespace {

using ref::vec4;
using testsupport::compareTexels;
using testsupport::Tolerance;

// One row of the table: a single pair of texels, the channel to look at, and whether the pair
// should count as within tol.
struct Case {
  const char* name;
  vec4 got, want;
  Tolerance tol;
  int channel;
  bool close;
};

// The pairs straddle their limits. An absolute 0.001 admits a distance of 0.0009 but not 0.002. A
// relative 0.001 allows about 0.1 when 100.05 is expected, so 0.05 passes, but only 0.00005 when
// 0.05 is expected, so the same distance fails.
const Case kCases[] = {
    {"equal", {0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f, 0.3f, 0.4f}, {}, -1, true},
    {"within the absolute part", {0.5f, 0, 0, 0}, {0.5009f, 0, 0, 0}, {1e-3f}, -1, true},
    {"past it", {0.5f, 0, 0, 0}, {0.502f, 0, 0, 0}, {1e-3f}, -1, false},
    {"the relative part scales with the expected value", {100.0f, 0, 0, 0}, {100.05f, 0, 0, 0}, {0, 1e-3f}, -1, true},
    {"and not with the result", {0.0f, 0, 0, 0}, {0.05f, 0, 0, 0}, {0, 1e-3f}, -1, false},
    {"mod 1: across the wrap is near", {0.998f, 0, 0, 0}, {0.001f, 0, 0, 0}, {1e-2f, 0, true}, -1, true},
    {"without mod 1 it is not", {0.998f, 0, 0, 0}, {0.001f, 0, 0, 0}, {1e-2f}, -1, false},
    {"NaN is never near", {NAN, 0, 0, 0}, {0.0f, 0, 0, 0}, {1e9f}, -1, false},
    {"one channel looks only at that one", {0.0f, 0.9f, 0, 0}, {0.0f, 0.0f, 0, 0}, {}, 0, true},
    {"and sees its own difference", {0.0f, 0.9f, 0, 0}, {0.0f, 0.0f, 0, 0}, {}, 1, false},
};

TEST(TexelCompare, WhatCountsAsClose) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compareTexels(&c.got, &c.want, 1, c.tol, c.channel).outside == 0, c.close);
  }
}

TEST(TexelCompare, FindsTheWorstTexelAndCountsTheOnesOutside) {
  const std::vector<vec4> got = {vec4(0.0f), vec4(0.3f), vec4(0.1f), vec4(0.3f)};
  const std::vector<vec4> want(4, vec4(0.0f));
  // The 0.1 texel stays inside 0.2, which leaves texels 1 and 3 outside.
  const testsupport::Comparison r = compareTexels(got.data(), want.data(), got.size(), {0.2f});
  EXPECT_FLOAT_EQ(r.worst, 0.3f);
  EXPECT_EQ(r.worstTexel, 1u) << "the first of two equal worst";
  EXPECT_EQ(r.outside, 2u);
  EXPECT_EQ(r.firstOutside, (std::vector<size_t>{1, 3}));
  EXPECT_FALSE(testsupport::texelsNear(got, want, {0.2f}));
  // The limit is inclusive: distance and tolerance are the same float here.
  EXPECT_TRUE(testsupport::texelsNear(got, want, {0.3f}));
  // The size check fails before any texel is compared, so the wide tolerance cannot help.
  EXPECT_FALSE(testsupport::texelsNear(got, {vec4(0.0f)}, {1.0f})) << "different lengths";
}

// Texel 0 already differs by 0.5, a finite distance that the NaN after it has to overtake.
TEST(TexelCompare, NaNIsTheWorstDifference) {
  const vec4 got[] = {vec4(0.5f), vec4(NAN)}, want[] = {vec4(0.0f), vec4(0.0f)};
  const testsupport::Comparison r = compareTexels(got, want, 2);
  EXPECT_TRUE(std::isinf(r.worst));
  EXPECT_EQ(r.worstTexel, 1u);
}

TEST(TexelCompare, EightBitTexelsInSteps) {
  // Texel 0 is 3 steps off in its second channel, texel 1 a single step in its last.
  const uint8_t got[] = {10, 20, 30, 255, 0, 0, 0, 0}, want[] = {10, 23, 30, 255, 0, 0, 0, 1};
  const testsupport::Comparison r = compareTexels(got, want, 2, {1.0f});
  EXPECT_EQ(r.worst, 3.0f);
  EXPECT_EQ(r.worstTexel, 0u);
  EXPECT_EQ(r.outside, 1u) << "one step is within a tolerance of one";
}

}  // namespace
