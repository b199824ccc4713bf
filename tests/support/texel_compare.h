// The one comparator of GPU output with its expectation: RGBA texels, float
// (read back from float targets, or models) or 8-bit (read back from RGBA8
// pictures), texel by texel and channel by channel.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/reference/glsl_math.h"

namespace testsupport {

// How close a result must be to its expectation: |got - want| at most
// abs + rel * |want| per channel; with mod1 the distance is taken around the
// unit circle, for values that wrap from 1 to 0 (hashes). NaN is never close.
struct Tolerance {
  float abs = 0.0f;
  float rel = 0.0f;
  bool mod1 = false;
};

struct Comparison {
  float worst = 0.0f;     // largest distance found (infinite for a NaN)
  size_t worstTexel = 0;  // where it is
  size_t outside = 0;     // texels with a channel outside the tolerance
  std::vector<size_t> firstOutside;  // the first few of them, in order
};

// Compares `texels` RGBA texels; `channel` 0..3 looks at one channel only, -1
// at all four. 8-bit texels are compared in 8-bit steps.
Comparison compareTexels(const ref::vec4* got, const ref::vec4* want, size_t texels, Tolerance tol = {},
                         int channel = -1);
Comparison compareTexels(const uint8_t* got, const uint8_t* want, size_t texels, Tolerance tol = {},
                         int channel = -1);

// gtest's form of the float comparison: every texel within tol; otherwise the
// failure names how many texels are not and shows the first few, with the
// inputs of those cases when given.
::testing::AssertionResult texelsNear(const std::vector<ref::vec4>& got, const std::vector<ref::vec4>& want,
                                      Tolerance tol, const std::vector<ref::vec4>& inputs = {});

}  // namespace testsupport
