/*
 * Runs shader probes over lists of inputs and builds the points and textures tests feed them. eval
 * reads the shared ref::uniforms() at the time of the call, so a test sets them after SetUp's
 * reset and before eval. fbm2Stable filters points beforehand by repeating fbm2's hash lookups on
 * the CPU.
 */
#include "tests/shaders/library_fixtures.h"

#include <cmath>

#include "tests/support/gl_test_env.h"

namespace shadertest {

void LibraryTest::SetUp() {
  REQUIRE_GL();
  ref::uniforms() = ref::Uniforms{};
}

std::vector<ref::vec4> LibraryTest::eval(const std::string& probeText, const std::vector<ref::vec4>& a,
                                         const std::vector<ref::vec4>& b) {
  ShaderEval e(probeText);
  EXPECT_TRUE(e.ok()) << e.log();
  std::vector<ref::vec4> out = e.run(ref::uniforms(), a, b);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(out.size(), a.size());
  // Missing results become NaN, which allNear never accepts, so out[i] exists for every a[i] and
  // the gap fails.
  out.resize(a.size(), ref::vec4(NAN));
  return out;
}

bool fbm2Stable(ref::vec2 p, float margin, int octaves) {
  const ref::mat2 r = ref::rot2(0.5f);
  for (int k = 0; k < octaves; ++k) {
    ref::vec2 i = floor(p);
    for (ref::vec2 o : {ref::vec2(0.0f, 0.0f), ref::vec2(1.0f, 0.0f), ref::vec2(0.0f, 1.0f), ref::vec2(1.0f, 1.0f)}) {
      float h = ref::hash21(i + o);
      // With margin 0.015, a corner hash of 0.99 rejects p, and so does one of 0.01.
      if (h < margin || h > 1.0f - margin) return false;
    }
    p = (r * p) * 2.03f + 11.7f;  // fbm2's step to the next octave
  }
  return true;
}

std::vector<ref::vec4> grid(int nx, int ny, float lo, float hi) {
  std::vector<ref::vec4> g;
  // The max() keeps a single column or row from dividing by zero and places it at lo.
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      g.emplace_back(lo + (hi - lo) * static_cast<float>(i) / static_cast<float>(std::max(nx - 1, 1)),
                     lo + (hi - lo) * static_cast<float>(j) / static_cast<float>(std::max(ny - 1, 1)), 0.0f, 0.0f);
  return g;
}

ref::Sampler2D constantTexture(ref::vec4 v, int width, int height) {
  ref::Sampler2D s;
  s.width = width;
  s.height = height;
  s.texels.assign(static_cast<size_t>(width * height), v);
  return s;
}

ref::Sampler2D personField(int width, int height, float aspect, float luminance) {
  auto fall = [](float a, float b, float d) { return 1.0f - ref::smoothstep(a, b, d); };
  ref::Sampler2D s;
  s.width = width;
  s.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
      float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
      float d = std::hypot((u - 0.5f) * aspect, v - 0.5f);  // distance in picture heights
      // Each edge pair is centred on 0.3, as in (0.24 + 0.36) / 2, so r, g and b cross 0.5 at the
      // same radius.
      float r = fall(0.285f, 0.315f, d);
      s.texels.emplace_back(r, fall(0.24f, 0.36f, d), fall(0.1f, 0.5f, d), r * luminance);
    }
  return s;
}

}  // namespace shadertest
