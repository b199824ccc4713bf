// How far GPU output may stray from its C++ model because of the format it
// was stored in, one set per texture format. Each tolerance's reason is beside
// it; ARCHITECTURE.md lists the facts of llvmpipe behind them. A comparison
// that needs more (a function's own arithmetic) states its extra beside it.
#pragma once
#include "tests/support/texel_compare.h"

namespace tolerance {

// ---- GL_RGBA8: pictures (stabilised input, reveal history, the output) ----

// One 8-bit step, in 0..1 units: the store rounds to within half a step; the
// other half covers the float arithmetic before it (a division by alpha, the
// float sums of a neighbourhood).
constexpr float kRGBA8 = 1.0f / 255.0f;

// The whole effect against its model, in 8-bit steps per channel: half a step
// is the output's rounding; the rest covers the GPU's own rounding inside the
// noise and sin() (well under a step: away from the sparks nearly every pixel
// is within 0.6 step) and the 8-bit filtering of the input where a cell
// centre at the picture's top or right edge is clamped onto the edge and
// blends with what lies beyond it.
constexpr float kRGBA8EffectSteps = 2.0f;

// ---- GL_RGBA16F: analysis fields -------------------------------------------

// Mesa truncates on the way into half floats: a value below 1 loses up to one
// step of 2^-11. Two steps leave room for the GPU's own float rounding before
// the store.
constexpr float kRGBA16F = 1.0f / 1024.0f;
// Above 1 the same truncation is relative: up to 2^-11 of the value; twice
// that, as a share of the expected value.
constexpr float kRGBA16FRelative = 1.0f / 1024.0f;

// ---- GL_RGBA32F: shader evaluation targets and float fixtures ----------------

// The store is exact: every tolerance on these targets is the arithmetic's
// own, stated beside the comparison. The hashes are shared by the library
// and the effects, so theirs are here. Taken modulo 1 because a hash wraps
// from almost 1 to 0: hash11 has no dot product and its last product stays
// below ~2300, where a float ulp is 2.4e-4, so 1e-3 leaves room for one or
// two roundings. The vec2 hashes add dot(q, q.swizzle + 33.33), which the GPU
// may round (or fuse) differently by one ulp near 100 (7.6e-6); the final
// product reaches ~2e4, where that grows to ~3e-3 plus the product's own ulp
// of 2e-3. Measured worst case on llvmpipe: 0.006; tolerance 0.01. A wrong
// constant or swizzle moves results by ~0.3 on average, far outside it.
constexpr testsupport::Tolerance kHash11{1e-3f, 0.0f, true};
constexpr testsupport::Tolerance kHash{1e-2f, 0.0f, true};

}  // namespace tolerance
