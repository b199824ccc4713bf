// The effect's shared kit ("VISK helpers") and its ramps on the GPU against
// the C++ model. Most of the kit is not called by this effect's main, so the
// frames of the end-to-end test never exercise it; here each function runs on
// its own, taken from the effect's shader text as the plugin embeds it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "shader_texts.h"
#include "tests/reference/torvane_reference.h"
#include "tests/shaders/library_fixtures.h"
#include "tests/support/tolerances.h"

namespace {

using ref::vec2;
using ref::vec3;
using ref::vec4;
using shadertest::Tol;

// The effect's text from the helpers' banner up to its main function: the
// kit and the ramps. The parameters the kit reads ("Mix", "Volume_3D") are
// plain globals here, set by each probe from its second input.
std::string kitText() {
  const std::string t = shader_text::torvane;
  const size_t banner = t.find("VISK helpers");
  const size_t from = t.rfind('\n', banner) + 1;
  const size_t to = t.find("void main()");
  EXPECT_NE(banner, std::string::npos);
  EXPECT_NE(to, std::string::npos);
  return "float Mix;\nfloat Volume_3D;\n" + t.substr(from, to - from);
}

std::string probe(const std::string& body) {
  return kitText() + "\nvec4 probe(vec4 a, vec4 b) { Mix = b.z; Volume_3D = b.w; " + body + " }\n";
}

// Deterministic spread of values over [lo, hi).
float spread(int i, int salt, float lo, float hi) {
  const float h = std::fmod(std::fabs(std::sin(float(i) * 12.9898f + float(salt) * 78.233f)) * 43758.5453f, 1.0f);
  return lo + (hi - lo) * h;
}

// A smooth, partly transparent input picture (premultiplied float texels):
// the helpers' brightness, Sobel and blur reads get gradients to measure.
ref::Sampler2D inputPicture() {
  ref::Sampler2D s;
  s.width = 48;
  s.height = 32;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const float u = (float(x) + 0.5f) / 48.0f, v = (float(y) + 0.5f) / 32.0f;
      const float a = x < 8 && y > 24 ? 0.0f : (y < 4 ? 0.5f : 1.0f);
      const vec3 c(0.5f + 0.5f * std::sin(7.0f * u + 2.0f * v), u * v, 0.5f + 0.4f * std::cos(5.0f * v - 3.0f * u));
      s.texels.emplace_back(c * a, a);
    }
  return s;
}

class ViskHelpers : public shadertest::LibraryTest {
 protected:
  void SetUp() override {
    shadertest::LibraryTest::SetUp();
    ref::Uniforms& u = ref::uniforms();
    u.resolution = vec2(96.0f, 64.0f);
    u.time = 7.3f;
    u.inputTexture = inputPicture();
    u.maskField = shadertest::personField(48, 32, 1.5f, 0.4f);
    u.fieldTexel = vec2(1.0f / 48.0f, 1.0f / 32.0f);
    ref::torvaneParams() = ref::TorvaneParams{};
  }
};

// The probe draws case i at pixel (i mod 256, i / 256).
vec2 fragCoordOf(int i) { return vec2(float(i % 256) + 0.5f, float(i / 256) + 0.5f); }

struct HelperCase {
  const char* name;
  const char* body;                            // GLSL returning vec4 from a and b
  std::function<vec4(int, vec4, vec4)> want;  // case index, a, b
  std::function<vec4(int)> inA;
  std::function<vec4(int)> inB;
  Tol tol;
};

// Where a probe's result depends on the GPU's rounding only through exact or
// nearly exact arithmetic (colour conversions, filtered reads of a float
// texture, the ramps' interpolation, the composite): a few float ulps of
// values near 1 (measured: at most 5e-7).
constexpr Tol kArithmeticTol{2e-5f, 2e-5f};

TEST_F(ViskHelpers, MatchTheModel) {
  // uv a little beyond the picture on every side, a radius of 0.5 to 6 pixels.
  auto uvIn = [](int i) {
    return vec4(spread(i, 1, -0.1f, 1.1f), spread(i, 2, -0.1f, 1.1f), spread(i, 3, 0.5f, 6.0f), 0.0f);
  };
  auto none = [](int) { return vec4(0.0f); };
  const HelperCase cases[] = {
      {"S and LU", "return vec4(S(a.xy), LU(a.xy));",
       [](int, vec4 a, vec4) { return vec4(ref::S(a.xy()), ref::LU(a.xy())); }, uvIn, none, kArithmeticTol},
      // Rates at which time * r (time 7.3) stays clear of whole numbers.
      {"tick", "return vec4(tick(a.x), tick(a.y), 0.0, 0.0);",
       [](int, vec4 a, vec4) { return vec4(ref::tick(a.x), ref::tick(a.y), 0.0f, 0.0f); },
       [](int i) { return vec4(float(i % 40) + 0.25f, 0.5f * float(i % 17) + 0.1f, 0.0f, 0.0f); }, none, Tol{}},
      // A hash of the pixel position: it may differ by the hash tolerance of
      // the common library (0.01, modulo 1 for the wrap) at amount 1.
      {"grain", "return vec4(grain(1.0), grain(a.x) / a.x, 0.0, 0.0);",
       [](int i, vec4 a, vec4) {
         return vec4(ref::grain(fragCoordOf(i), 1.0f), ref::grain(fragCoordOf(i), a.x) / a.x, 0.0f, 0.0f);
       },
       [](int i) { return vec4(spread(i, 4, 0.2f, 2.0f), 0.0f, 0.0f, 0.0f); }, none, tolerance::kHash},
      {"rgb2hsv", "return vec4(rgb2hsv(a.xyz), 0.0);",
       [](int, vec4 a, vec4) { return vec4(ref::rgb2hsv(a.rgb()), 0.0f); },
       [](int i) { return vec4(spread(i, 5, 0.0f, 1.0f), spread(i, 6, 0.0f, 1.0f), spread(i, 7, 0.0f, 1.0f), 0.0f); },
       none, kArithmeticTol},
      {"hsv2rgb", "return vec4(hsv2rgb(a.xyz), 0.0);",
       [](int, vec4 a, vec4) { return vec4(ref::hsv2rgb(a.rgb()), 0.0f); },
       [](int i) { return vec4(spread(i, 8, -1.0f, 2.0f), spread(i, 9, 0.0f, 1.0f), spread(i, 10, 0.0f, 1.0f), 0.0f); },
       none, kArithmeticTol},
      {"hueRGB", "return vec4(hueRGB(a.x, a.y), 0.0);",
       [](int, vec4 a, vec4) { return vec4(ref::hueRGB(a.x, a.y), 0.0f); },
       [](int i) { return vec4(spread(i, 11, -3.0f, 3.0f), spread(i, 12, 0.0f, 1.0f), 0.0f, 0.0f); }, none,
       kArithmeticTol},
      {"contrastF", "return vec4(contrastF(a.x, a.y), 0.0, 0.0, 0.0);",
       [](int, vec4 a, vec4) { return vec4(ref::contrastF(a.x, a.y), 0.0f, 0.0f, 0.0f); },
       [](int i) { return vec4(spread(i, 13, -0.2f, 1.2f), spread(i, 14, -0.5f, 2.0f), 0.0f, 0.0f); }, none,
       kArithmeticTol},
      {"edgeMag", "return vec4(edgeMag(a.xy, a.z), 0.0, 0.0, 0.0);",
       [](int, vec4 a, vec4) { return vec4(ref::edgeMag(a.xy(), a.z), 0.0f, 0.0f, 0.0f); }, uvIn, none, kArithmeticTol},
      {"blurR", "return vec4(blurR(a.xy, a.z), 0.0);",
       [](int, vec4 a, vec4) { return vec4(ref::blurR(a.xy(), a.z), 0.0f); }, uvIn, none, kArithmeticTol},
      // Feature points come from hash22, which may differ by 0.01 on the
      // GPU; nearest distances move by no more than the points do.
      {"vor", "return vec4(vor(a.xy), 0.0, 0.0);",
       [](int, vec4 a, vec4) { return vec4(ref::vor(a.xy()), 0.0f, 0.0f); },
       [](int i) { return vec4(spread(i, 15, -30.0f, 30.0f), spread(i, 16, -30.0f, 30.0f), 0.0f, 0.0f); }, none,
       Tol{1.5e-2f, 0.0f}},
      // The composite, with "Mix" and "Volume_3D" from b.zw over the
      // picture and the mask field of a person (the volume shading's powers
      // and normalisations stay within a float ulp or two of the model's).
      {"finish", "return finish(a.xyz, a.w, b.xy);",
       [](int, vec4 a, vec4 b) {
         ref::torvaneParams().Mix = b.z;
         ref::torvaneParams().Volume_3D = b.w;
         return ref::finish(a.rgb(), a.w, b.xy());
       },
       [](int i) {
         return vec4(spread(i, 17, -0.2f, 1.2f), spread(i, 18, 0.0f, 1.0f), spread(i, 19, 0.0f, 1.0f),
                     spread(i, 20, -0.2f, 1.2f));
       },
       [](int i) {
         return vec4(spread(i, 21, 0.0f, 1.0f), spread(i, 22, 0.0f, 1.0f), spread(i, 23, 0.0f, 1.0f),
                     i % 3 == 0 ? 0.0f : spread(i, 24, 0.0f, 1.0f));
       },
       kArithmeticTol},
      {"TRVN_at", "return vec4(TRVN_at(a.x), 0.0);",
       [](int, vec4 a, vec4) { return vec4(ref::TRVN_at(a.x), 0.0f); },
       [](int i) { return vec4(spread(i, 25, -0.2f, 1.3f), 0.0f, 0.0f, 0.0f); }, none, kArithmeticTol},
      {"framp", "return vec4(framp(int(a.y), a.x), 0.0);",
       [](int, vec4 a, vec4) { return vec4(ref::framp(int(a.y), a.x), 0.0f); },
       [](int i) { return vec4(spread(i, 26, -0.2f, 1.3f), float(i % 6 - 1), 0.0f, 0.0f); }, none, kArithmeticTol},
      {"pfire", "return vec4(pfire(int(a.y), a.x), 0.0);",
       [](int, vec4 a, vec4) { return vec4(ref::pfire(int(a.y), a.x), 0.0f); },
       [](int i) { return vec4(spread(i, 27, -0.2f, 1.3f), float(i % 4), 0.0f, 0.0f); }, none, kArithmeticTol},
  };
  constexpr int kCount = 300;
  for (const HelperCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<vec4> a, b, want;
    for (int i = 0; i < kCount; ++i) {
      a.push_back(c.inA(i));
      b.push_back(c.inB(i));
      want.push_back(c.want(i, a.back(), b.back()));
    }
    const std::vector<vec4> got = eval(probe(c.body), a, b);
    EXPECT_TRUE(shadertest::allNear(got, want, c.tol, a));
  }
}

}  // namespace
