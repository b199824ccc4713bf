/*
 * Measures how far two runs of RGBA texels lie apart, with one loop for floats and bytes alike.
 * The public overloads differ only in the accessors they hand to that loop, which returns the
 * worst distance and the texels outside the tolerance. The gtest form runs it over all four
 * channels and turns the listed indices into a failure message.
 */
#include "tests/support/texel_compare.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace testsupport {
namespace {

constexpr size_t kShown = 6;  // failing texels a message lists

template <class Got, class Want>
Comparison compare(size_t texels, Tolerance tol, int channel, Got got, Want want) {
  Comparison r;
  const int first = channel < 0 ? 0 : channel, last = channel < 0 ? 3 : channel;
  for (size_t i = 0; i < texels; ++i) {
    bool near = true;
    for (int c = first; c <= last; ++c) {
      const float g = got(i, c), w = want(i, c);
      float d = std::fabs(g - w);
      // Expects values in 0..1: 0.998 and 0.001 are 0.997 apart directly but 0.003 across the
      // wrap.
      if (tol.mod1) d = std::min(d, 1.0f - d);
      near = near && d <= tol.abs + tol.rel * std::fabs(w);  // false for NaN
      // A NaN would lose the comparison below and go unrecorded; near is already settled by now.
      if (std::isnan(d)) d = std::numeric_limits<float>::infinity();  // the worst there is
      // Strictly greater, so the first of several equal distances keeps its place.
      if (d > r.worst) {
        r.worst = d;
        r.worstTexel = i;
      }
    }
    if (!near) {
      if (r.firstOutside.size() < kShown) r.firstOutside.push_back(i);
      ++r.outside;
    }
  }
  return r;
}

std::string show(ref::vec4 v) {
  std::ostringstream s;
  // Nine significant digits are enough to tell any two different floats apart.
  s.precision(9);
  s << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
  return s.str();
}

}  // namespace

Comparison compareTexels(const ref::vec4* got, const ref::vec4* want, size_t texels, Tolerance tol, int channel) {
  return compare(texels, tol, channel, [got](size_t i, int c) { return got[i][c]; },
                 [want](size_t i, int c) { return want[i][c]; });
}

Comparison compareTexels(const uint8_t* got, const uint8_t* want, size_t texels, Tolerance tol, int channel) {
  auto byteAt = [](const uint8_t* px) {
    return [px](size_t i, int c) { return float(px[i * 4 + size_t(c)]); };
  };
  return compare(texels, tol, channel, byteAt(got), byteAt(want));
}

::testing::AssertionResult texelsNear(const std::vector<ref::vec4>& got, const std::vector<ref::vec4>& want,
                                      Tolerance tol, const std::vector<ref::vec4>& inputs) {
  // Must come first: the comparison reads got.size() texels from both arrays.
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << got.size() << " results for " << want.size() << " cases";
  const Comparison r = compareTexels(got.data(), want.data(), got.size(), tol);
  if (r.outside == 0) return ::testing::AssertionSuccess();
  std::ostringstream msg;
  for (size_t i : r.firstOutside) {
    msg << "\n  case " << i;
    if (i < inputs.size()) msg << " input " << show(inputs[i]);
    msg << ": gpu " << show(got[i]) << " want " << show(want[i]);
  }
  return ::testing::AssertionFailure() << r.outside << " of " << got.size() << " cases differ by more than "
                                       << tol.abs << " + " << tol.rel << " relative" << (tol.mod1 ? " (mod 1)" : "")
                                       << msg.str();
}

}  // namespace testsupport
