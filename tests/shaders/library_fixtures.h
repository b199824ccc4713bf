// Shared pieces of the shader-library tests: the test base, comparisons with
// the reference, and the field textures the tests upload.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reference/shader_reference.h"
#include "tests/shaders/shader_eval.h"
#include "tests/support/texel_compare.h"

namespace shadertest {

// Every test starts from default uniforms (no textures) on the GL context.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Compiles the probe and runs it with the current ref::uniforms().
  std::vector<ref::vec4> eval(const std::string& probeText, const std::vector<ref::vec4>& a,
                              const std::vector<ref::vec4>& b = {});
};

// How close a GPU result must be to the reference (tests/support/texel_compare.h).
using Tol = testsupport::Tolerance;

// gpu[i] and want[i] agree in every component within tol (NaN never agrees).
// Names the first few cases that do not, with their inputs.
inline ::testing::AssertionResult allNear(const std::vector<ref::vec4>& gpu, const std::vector<ref::vec4>& want,
                                          Tol tol, const std::vector<ref::vec4>& inputs = {}) {
  return testsupport::texelsNear(gpu, want, tol, inputs);
}

// True when every corner hash that fbm2 (and so vnoise) reads at p lies at
// least `margin` away from the wrap between 1 and 0. Near the wrap a last-bit
// difference in the hash can flip it from almost 1 to almost 0, so tests that
// compare noise with the reference pick points away from it.
bool fbm2Stable(ref::vec2 p, float margin, int octaves = 5);

// nx * ny points (x, y, 0, 0) evenly spread over [lo, hi] in both axes.
std::vector<ref::vec4> grid(int nx, int ny, float lo, float hi);

// A texture of one value everywhere.
ref::Sampler2D constantTexture(ref::vec4 v, int width = 4, int height = 4);

// Mask field of a round person centred in the picture, radius 0.3 picture
// heights, for a picture `aspect` times wider than tall: r a crisp edge,
// g a soft one, b a wide dome, a = r times `luminance`.
ref::Sampler2D personField(int width, int height, float aspect, float luminance = 0.5f);

}  // namespace shadertest
