// The common shader library on the GPU against its C++ reference: hashes,
// noise, coordinates, colour, input and mask access, field accessors and the
// premultiplied-alpha helpers.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/program_assembly.h"
#include "shader_texts.h"
#include "tests/shaders/library_fixtures.h"
#include "tests/support/gl_program.h"
#include "tests/support/tolerances.h"

namespace {

using ref::vec2;
using ref::vec3;
using ref::vec4;
using shadertest::allNear;
using shadertest::Tol;

class CommonLibrary : public shadertest::LibraryTest {};

std::string probe(const std::string& body) { return "vec4 probe(vec4 a, vec4 b) { " + body + " }"; }

// ---- hashes ---------------------------------------------------------------------

// Cells as effects hash them: a.xy integer cell indices (up to +-300), a.zw
// fractional coordinates of modest size.
std::vector<vec4> hashInputs() {
  std::vector<vec4> in;
  for (int i = 0; i < 400; ++i) {
    float cx = static_cast<float>((i * 73) % 601 - 300);
    float cy = static_cast<float>((i * 151) % 577 - 288);
    float fx = 0.37f * static_cast<float>(i % 41) - 7.3f;
    float fy = 0.53f * static_cast<float>((i * 7) % 37) - 9.1f;
    in.emplace_back(cx, cy, fx, fy);
  }
  return in;
}

// The hashes' tolerances and their reasons: tests/support/tolerances.h.
constexpr Tol kHash11Tol = tolerance::kHash11;
constexpr Tol kHashTol = tolerance::kHash;

TEST_F(CommonLibrary, HashesMatchTheReference) {
  struct Case {
    const char* name;
    const char* body;
    vec4 (*want)(vec4);
    Tol tol;
  };
  const Case cases[] = {
      {"hash11", "return vec4(hash11(a.x), hash11(a.y), hash11(a.z), hash11(a.w));",
       [](vec4 a) { return vec4(ref::hash11(a.x), ref::hash11(a.y), ref::hash11(a.z), ref::hash11(a.w)); }, kHash11Tol},
      {"hash21", "return vec4(hash21(a.xy), hash21(a.zw), hash21(a.yx), hash21(a.wz));",
       [](vec4 a) {
         return vec4(ref::hash21(a.xy()), ref::hash21(a.zw()), ref::hash21({a.y, a.x}), ref::hash21({a.w, a.z}));
       },
       kHashTol},
      {"hash22", "return vec4(hash22(a.xy), hash22(a.zw));",
       [](vec4 a) {
         vec2 p = ref::hash22(a.xy()), q = ref::hash22(a.zw());
         return vec4(p.x, p.y, q.x, q.y);
       },
       kHashTol},
      {"hash32 of cells", "return vec4(hash32(a.xy), 0.0);", [](vec4 a) { return vec4(ref::hash32(a.xy()), 0.0f); },
       kHashTol},
      {"hash32 of coordinates", "return vec4(hash32(a.zw), 0.0);",
       [](vec4 a) { return vec4(ref::hash32(a.zw()), 0.0f); }, kHashTol},
  };
  const std::vector<vec4> in = hashInputs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<vec4> want;
    for (const vec4& a : in) want.push_back(c.want(a));
    EXPECT_TRUE(allNear(eval(probe(c.body), in), want, c.tol, in));
  }
}

// hash22 dots with q.yzx and hash32 with q.yxz. Swapping the two keeps every
// output in [0, 1) and looks just as random, so check against the swapped
// versions explicitly: the GPU must match the right one and not the other.
TEST_F(CommonLibrary, Hash22AndHash32KeepTheirOwnDotSwizzles) {
  auto hash22WithYxz = [](vec2 p) {
    vec3 q = ref::fract(vec3(p.x, p.y, p.x) * vec3(0.1031f, 0.1030f, 0.0973f));
    q = q + ref::dot(q, vec3(q.y, q.x, q.z) + 33.33f);
    return ref::fract(vec2(q.x + q.y, q.x + q.z) * vec2(q.z, q.y));
  };
  auto hash32WithYzx = [](vec2 p) {
    vec3 q = ref::fract(vec3(p.x, p.y, p.x) * vec3(0.1031f, 0.1030f, 0.0973f));
    q = q + ref::dot(q, vec3(q.y, q.z, q.x) + 33.33f);
    return ref::fract(vec3(q.x + q.y, q.x + q.z, q.y + q.z) * vec3(q.z, q.y, q.x));
  };
  const std::vector<vec4> in = hashInputs();
  std::vector<vec4> got = eval(probe("return vec4(hash22(a.xy), hash32(a.xy).xy);"), in);
  std::vector<vec4> right, swapped;
  for (const vec4& a : in) {
    vec2 h22 = ref::hash22(a.xy()), s22 = hash22WithYxz(a.xy());
    vec3 h32 = ref::hash32(a.xy()), s32 = hash32WithYzx(a.xy());
    right.emplace_back(h22.x, h22.y, h32.x, h32.y);
    swapped.emplace_back(s22.x, s22.y, s32.x, s32.y);
  }
  EXPECT_TRUE(allNear(got, right, kHashTol, in));
  // A pair of independent uniform values agrees with another within the
  // tolerance in about 0.04 % of cases; allow a few percent.
  int agree22 = 0, agree32 = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    agree22 += allNear({vec4(got[i].x, got[i].y, 0, 0)}, {vec4(swapped[i].x, swapped[i].y, 0, 0)}, kHashTol) ? 1 : 0;
    agree32 += allNear({vec4(got[i].z, got[i].w, 0, 0)}, {vec4(swapped[i].z, swapped[i].w, 0, 0)}, kHashTol) ? 1 : 0;
  }
  EXPECT_LT(agree22, static_cast<int>(got.size()) / 50) << "hash22 looks like it dots with q.yxz";
  EXPECT_LT(agree32, static_cast<int>(got.size()) / 50) << "hash32 looks like it dots with q.yzx";
}

// ---- noise ----------------------------------------------------------------------------

// A spread of non-integer points in [-r, r]^3 (golden-ratio steps).
std::vector<vec4> spread(int n, float r) {
  std::vector<vec4> v;
  for (int i = 0; i < n; ++i) {
    float k = static_cast<float>(i);
    v.emplace_back(r * (2.0f * ref::fract(0.618034f * k + 0.1f) - 1.0f),
                   r * (2.0f * ref::fract(0.754878f * k + 0.3f) - 1.0f),
                   r * (2.0f * ref::fract(0.569840f * k + 0.7f) - 1.0f), 0.0f);
  }
  return v;
}

// Points whose value-noise corner hashes are clear of the 0/1 wrap: there a
// corner value may differ by up to the hash tolerance (0.01 with margin).
std::vector<vec4> stableNoisePoints(int n, float r, int octaves) {
  std::vector<vec4> v;
  for (const vec4& p : spread(n, r))
    if (shadertest::fbm2Stable(p.xy(), 0.015f, octaves)) v.push_back(p);
  return v;
}

TEST_F(CommonLibrary, NoiseMatchesTheReference) {
  struct Case {
    const char* name;
    const char* body;
    float (*want)(vec4);
    std::vector<vec4> in;
    Tol tol;
  };
  const Case cases[] = {
      // Value noise blends four corner hashes with weights summing to 1, so
      // its error is the hash error: 0.01. fbm2 sums five octaves with
      // weights summing to 1 (its positions go through rot2, whose sin/cos
      // may differ by an ulp; the noise is continuous, so that adds ~1e-5).
      {"vnoise",
       "return vec4(vnoise(a.xy));",
       [](vec4 a) { return ref::vnoise(a.xy()); },
       stableNoisePoints(800, 20.0f, 1),
       {1e-2f}},
      {"fbm2",
       "return vec4(fbm2(a.xy));",
       [](vec4 a) { return ref::fbm2(a.xy()); },
       stableNoisePoints(1200, 6.0f, 5),
       {1e-2f}},
      // Simplex noise hashes with exact integer arithmetic; what differs is
      // rounding in the skew and the kernels: the noise changes by at most
      // ~3 per unit, positions up to 8 carry ulps of 1e-6, so 2e-5. Later fbm3
      // octaves reach positions near 100 (ulp 8e-6) at amplitude 1/16.
      {"snoise",
       "return vec4(snoise(a.xyz));",
       [](vec4 a) { return ref::snoise(a.rgb()); },
       spread(600, 8.0f),
       {2e-5f}},
      {"fbm3", "return vec4(fbm3(a.xyz));", [](vec4 a) { return ref::fbm3(a.rgb()); }, spread(600, 8.0f), {2e-5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.in.size(), 300u) << "too few points to say much";
    std::vector<vec4> want;
    for (const vec4& a : c.in) want.emplace_back(c.want(a));
    EXPECT_TRUE(allNear(eval(probe(c.body), c.in), want, c.tol, c.in));
  }
}

// ---- coordinates ---------------------------------------------------------------------

TEST_F(CommonLibrary, CoordinatesFollowTheOutputShape) {
  const vec2 resolutions[] = {{1920.0f, 1080.0f}, {1080.0f, 1920.0f}, {640.0f, 0.0f}, {333.0f, 0.5f}, {1.0f, 1.0f}};
  const std::vector<vec4> in = shadertest::grid(5, 5, -0.5f, 1.5f);
  for (vec2 res : resolutions) {
    SCOPED_TRACE(::testing::Message() << "resolution " << res.x << " x " << res.y);
    ref::uniforms().resolution = res;
    std::vector<vec4> want1, want2;
    for (const vec4& a : in) {
      vec2 p = ref::toP(a.xy()), uv = ref::toUV(a.xy()), back = ref::toUV(p);
      want1.emplace_back(ref::ASPECT(), ref::PX(), p.x, p.y);
      want2.emplace_back(uv.x, uv.y, back.x, back.y);
    }
    // A division and a product each: 1e-6 relative.
    std::vector<vec4> got1 = eval(probe("return vec4(ASPECT(), PX(), toP(a.xy));"), in);
    EXPECT_TRUE(allNear(got1, want1, {0.0f, 1e-6f}, in));
    EXPECT_TRUE(allNear(eval(probe("return vec4(toUV(a.xy), toUV(toP(a.xy)));"), in), want2, {1e-7f, 1e-6f}, in));
    // A height below one pixel counts as one pixel.
    const float h = std::max(res.y, 1.0f);
    EXPECT_FLOAT_EQ(got1[0].x, res.x / h);
    EXPECT_FLOAT_EQ(got1[0].y, 1.0f / h);
  }
}

TEST_F(CommonLibrary, Rot2TurnsCounterClockwise) {
  // a.x angle, a.yz the vector to turn.
  const std::vector<vec4> in = {{0.0f, 1.0f, 0.0f, 0}, {ref::PI / 2.0f, 1.0f, 0.0f, 0}, {ref::PI, 0.3f, -0.4f, 0},
                                {0.5f, 2.0f, 1.0f, 0}, {-2.5f, -1.0f, 3.0f, 0},         {10.0f, 0.25f, 0.5f, 0}};
  std::vector<vec4> want, cols;
  for (const vec4& a : in) {
    ref::mat2 m = ref::rot2(a.x);
    vec2 r = m * vec2(a.y, a.z);
    want.emplace_back(r.x, r.y, 0.0f, 0.0f);
    cols.emplace_back(m.c0.x, m.c0.y, m.c1.x, m.c1.y);
  }
  // The GPU's sin and cos are within a couple of ulps of the C library's for
  // these angles; vectors up to length 3: 2e-6.
  std::vector<vec4> got = eval(probe("return vec4(rot2(a.x) * a.yz, 0.0, 0.0);"), in);
  EXPECT_TRUE(allNear(got, want, {2e-6f}, in));
  EXPECT_TRUE(allNear(eval(probe("mat2 m = rot2(a.x); return vec4(m[0], m[1]);"), in), cols, {2e-6f}, in));
  // A quarter turn takes the x axis to the y axis.
  EXPECT_NEAR(got[1].x, 0.0f, 2e-6f);
  EXPECT_NEAR(got[1].y, 1.0f, 2e-6f);
}

// ---- colour ----------------------------------------------------------------------------

TEST_F(CommonLibrary, Grad4PicksAndBlendsItsStops) {
  const char* const body =
      "return vec4(grad4(a.x, vec3(0.1, 0.2, 0.3), vec3(0.9, 0.5, 0.0), vec3(0.2, 1.0, 0.6), vec3(1.0, 0.8, 0.25)), "
      "0.0);";
  const vec3 A(0.1f, 0.2f, 0.3f), B(0.9f, 0.5f, 0.0f), C(0.2f, 1.0f, 0.6f), D(1.0f, 0.8f, 0.25f);
  const std::vector<vec4> in = {vec4(-0.5f), vec4(0.0f), vec4(1.0f / 3.0f), vec4(0.2f), vec4(0.5f),
                                vec4(0.6f),  vec4(0.9f), vec4(1.0f),        vec4(1.5f), vec4(2.0f / 3.0f)};
  std::vector<vec4> want;
  for (const vec4& a : in) want.emplace_back(ref::grad4(a.x, A, B, C, D), 0.0f);
  std::vector<vec4> got = eval(probe(body), in);
  // One mix: two roundings.
  EXPECT_TRUE(allNear(got, want, {1e-6f}, in));
  auto near = [](vec4 g, vec3 c, float tol) {
    return std::fabs(g.x - c.x) <= tol && std::fabs(g.y - c.y) <= tol && std::fabs(g.z - c.z) <= tol;
  };
  EXPECT_TRUE(near(got[0], A, 0.0f)) << "below 0 gives the first stop";
  // (1/3 as a float) times 3 rounds to exactly 1, which selects the second
  // segment at weight 0: exactly b.
  EXPECT_TRUE(near(got[2], B, 0.0f)) << "t = 1/3 gives the second stop";
  EXPECT_TRUE(near(got[8], D, 1e-7f)) << "above 1 gives the last stop";
}

TEST_F(CommonLibrary, HexAndLuma) {
  // a.x the packed colour (exact in a float below 2^24), a.yzw a colour.
  const std::vector<vec4> in = {{0.0f, 1.0f, 1.0f, 1.0f},
                                {static_cast<float>(0xffffff), 1.0f, 0.0f, 0.0f},
                                {static_cast<float>(0x2a0500), 0.0f, 1.0f, 0.0f},
                                {static_cast<float>(0xb02a00), 0.0f, 0.0f, 1.0f},
                                {static_cast<float>(0x40c0ff), 0.25f, 0.5f, 0.75f},
                                {static_cast<float>(0x123456), 2.0f, -1.0f, 0.5f}};
  std::vector<vec4> want;
  for (const vec4& a : in) want.emplace_back(ref::hex(static_cast<int>(a.x)), ref::luma(vec3(a.y, a.z, a.w)));
  // A division by 255 and a three-term dot: 1e-7.
  std::vector<vec4> got = eval(probe("return vec4(hex(int(a.x)), luma(a.yzw));"), in);
  EXPECT_TRUE(allNear(got, want, {1e-7f}, in));
  // The channels come back as the bytes that went in.
  EXPECT_EQ(std::lround(got[2].x * 255.0f), 0x2a);
  EXPECT_EQ(std::lround(got[2].y * 255.0f), 0x05);
  EXPECT_EQ(std::lround(got[4].z * 255.0f), 0xff);
  EXPECT_NEAR(got[1].w, 0.299f, 1e-7f);
}

// ---- input picture and mask -------------------------------------------------------------

// An 8 x 4 input texture whose picture is only the bottom-left 6 x 2 texels
// (maxUV 0.75, 0.5); the rest holds blue that the picture never shows. Texel
// (0, 0) is a bright colour with zero alpha, one texel has an alpha below the
// 1e-4 at which straight colour becomes black.
ref::Sampler2D inputPicture() {
  ref::Sampler2D s;
  s.width = 8;
  s.height = 4;
  const float alphas[] = {0.0f, 0.3f, 0.7f, 1.0f, 5e-5f, 0.5f};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      if (x >= 6 || y >= 2) {
        s.texels.emplace_back(0.0f, 0.0f, 1.0f, 1.0f);  // outside the picture
        continue;
      }
      float a = alphas[(x + 3 * y) % 6];
      vec3 straight(static_cast<float>(x) / 5.0f, 0.2f + 0.6f * static_cast<float>(y), 0.5f);
      s.texels.emplace_back(x == 0 && y == 0 ? vec3(1.0f, 1.0f, 0.0f) : straight * a, a);
    }
  return s;
}

// uv of the centre of picture texel (x, y).
vec2 texelCentre(int x, int y) {
  return {(static_cast<float>(x) + 0.5f) / 6.0f, (static_cast<float>(y) + 0.5f) / 2.0f};
}

// Bilinear filtering of an RGBA32F texture: the GPU's weights are floats
// computed from the coordinate, a few ulps from the reference's; values up to
// 1 give errors near 1e-6.
constexpr Tol kFilterTol{2e-6f, 0.0f};

TEST_F(CommonLibrary, InputAccessStaysInsideThePicture) {
  ref::Uniforms& u = ref::uniforms();
  u.inputTexture = inputPicture();
  u.maxUV = {0.75f, 0.5f};
  std::vector<vec4> in = shadertest::grid(11, 11, -0.3f, 1.3f);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) in.emplace_back(texelCentre(x, y), 0.0f, 0.0f);
  std::vector<vec4> wantPM, wantRGB;
  for (const vec4& a : in) {
    wantPM.push_back(ref::srcPM(a.xy()));
    wantRGB.emplace_back(ref::srcRGB(a.xy()), 0.0f);
  }
  std::vector<vec4> pm = eval(probe("return srcPM(a.xy);"), in);
  EXPECT_TRUE(allNear(pm, wantPM, kFilterTol, in));
  // Straight colour divides by alpha down to 1e-4: relative error grows by 1/a.
  EXPECT_TRUE(allNear(eval(probe("return vec4(srcRGB(a.xy), 0.0);"), in), wantRGB, {1e-4f, 1e-5f}, in));

  // Outside 0..1 reads the edge, exactly as at the clamped coordinate.
  std::vector<vec4> clamped = eval(probe("return srcPM(clamp(a.xy, 0.0, 1.0));"), in);
  for (size_t i = 0; i < in.size(); ++i)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(pm[i][c], clamped[i][c]) << "at " << in[i].x << ", " << in[i].y;
  // At a texel's centre the picture's texel comes back as stored.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) {
      const size_t i = in.size() - 12 + static_cast<size_t>(y * 6 + x);
      EXPECT_TRUE(allNear({pm[i]}, {u.inputTexture.texel(x, y)}, kFilterTol)) << "texel " << x << ", " << y;
    }
  // The transparent bright texel and the one with alpha 5e-5 have no
  // straight colour.
  std::vector<vec4> rgb = eval(probe("return vec4(srcRGB(a.xy), srcPM(a.xy).a);"),
                               {vec4(texelCentre(0, 0), 0, 0), vec4(texelCentre(4, 0), 0, 0)});
  for (const vec4& c : rgb) {
    EXPECT_EQ(c.x + c.y + c.z, 0.0f);
    EXPECT_LT(c.w, 1e-4f);
  }
}

TEST_F(CommonLibrary, MaskAtFollowsScopeAndSource) {
  struct Setting {
    const char* name;
    float scope, source, key;
  };
  const Setting settings[] = {
      {"Full Frame, Alpha", 0.0f, 0.0f, 0.12f},   {"Full Frame, Luma Key", 0.0f, 1.0f, 0.12f},
      {"Person, Alpha", 1.0f, 0.0f, 0.12f},       {"Person, Luma Key 0.12", 1.0f, 1.0f, 0.12f},
      {"Person, Luma Key 0.5", 1.0f, 1.0f, 0.5f}, {"Person, Luma Key 0", 1.0f, 1.0f, 0.0f},
  };
  ref::Uniforms& u = ref::uniforms();
  u.inputTexture = inputPicture();
  u.maxUV = {0.75f, 0.5f};
  std::vector<vec4> in = shadertest::grid(9, 7, -0.1f, 1.1f);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) in.emplace_back(texelCentre(x, y), 0.0f, 0.0f);
  const vec4 transparentBright(texelCentre(0, 0), 0.0f, 0.0f);
  in.push_back(transparentBright);

  for (const Setting& s : settings) {
    SCOPED_TRACE(s.name);
    u.Scope = s.scope;
    u.Mask_Source = s.source;
    u.Luma_Key = s.key;
    std::vector<vec4> want;
    for (const vec4& a : in) want.emplace_back(ref::maskAt(a.xy()), ref::srcPM(a.xy()).w, 0.0f, 0.0f);
    std::vector<vec4> got = eval(probe("return vec4(maskAt(a.xy), srcPM(a.xy).a, 0.0, 0.0);"), in);
    // The key's smoothstep is 0.08 wide: slope up to 19 times the filtering
    // error of the luminance (~1e-6 relative after the division by alpha).
    EXPECT_TRUE(allNear(got, want, {5e-5f}, in));
    for (size_t i = 0; i < got.size(); ++i) {
      if (s.scope < 0.5f) {
        EXPECT_EQ(got[i].x, 1.0f) << "Full Frame is 1 everywhere";
      } else if (s.source < 0.5f) {
        EXPECT_EQ(got[i].x, got[i].y) << "Alpha is the input's alpha";
      }
    }
    if (s.scope > 0.5f) {
      EXPECT_EQ(got.back().x, 0.0f) << "a transparent pixel is outside the person";
    }
  }
}

// ---- fields ----------------------------------------------------------------------------

// A 4 x 4 ramp with different values in every channel and texel.
ref::Sampler2D ramp(float seed) {
  ref::Sampler2D s;
  s.width = s.height = 4;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      float fx = static_cast<float>(x), fy = static_cast<float>(y);
      s.texels.emplace_back(seed + 0.1f * fx - 0.15f, 0.2f * fy - seed, 0.03f * fx * fy - 0.1f, seed * fx - 0.05f * fy);
    }
  return s;
}

TEST_F(CommonLibrary, FieldAccessorsReadTheirChannelsClamped) {
  ref::Uniforms& u = ref::uniforms();
  u.maskField = ramp(0.3f);
  u.motionField = ramp(0.7f);
  u.physField = ramp(-0.4f);
  u.resolution = {1920.0f, 1080.0f};
  u.Inertia = 1.5f;
  const std::vector<vec4> in = shadertest::grid(9, 9, -0.4f, 1.4f);
  struct Case {
    const char* name;
    const char* body;
    vec4 (*want)(vec2);
  };
  const Case cases[] = {
      {"field", "return field(a.xy);", [](vec2 p) { return ref::field(p); }},
      {"motionAt", "return motionAt(a.xy);", [](vec2 p) { return ref::motionAt(p); }},
      {"bodyVel, inertiaD", "return vec4(bodyVel(a.xy), inertiaD(a.xy));",
       [](vec2 p) {
         vec2 v = ref::bodyVel(p), d = ref::inertiaD(p);
         return vec4(v.x, v.y, d.x, d.y);
       }},
      {"bodyVelP, inertiaP", "return vec4(bodyVelP(a.xy), inertiaP(a.xy));",
       [](vec2 p) {
         vec2 v = ref::bodyVelP(p), d = ref::inertiaP(p);
         return vec4(v.x, v.y, d.x, d.y);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<vec4> want;
    for (const vec4& a : in) want.push_back(c.want(a.xy()));
    // Filtering, then at most a gain of 1.6 times the aspect ratio: 1e-5.
    EXPECT_TRUE(allNear(eval(probe(c.body), in), want, {1e-5f}, in));
  }
  // The P-space physics is the uv physics scaled: x by the aspect ratio and
  // the gain (velocity) or by Inertia (displacement).
  std::vector<vec4> got = eval(probe("return vec4(bodyVelP(a.xy) / bodyVel(a.xy), inertiaP(a.xy) / inertiaD(a.xy));"),
                               {vec4(0.4f, 0.6f, 0, 0)});
  const float aspect = 1920.0f / 1080.0f;
  EXPECT_NEAR(got[0].x, 1.6f * aspect, 1e-5f);
  EXPECT_NEAR(got[0].y, 1.6f, 1e-5f);
  EXPECT_NEAR(got[0].z, 1.5f * aspect, 1e-5f);
  EXPECT_NEAR(got[0].w, 1.5f, 1e-5f);
}

TEST_F(CommonLibrary, FieldGradPointsIntoThePerson) {
  ref::Uniforms& u = ref::uniforms();
  u.resolution = {1920.0f, 1080.0f};
  u.maskField = shadertest::personField(48, 27, 16.0f / 9.0f);
  u.fieldTexel = {1.0f / 48.0f, 1.0f / 27.0f};
  const std::vector<vec4> in = shadertest::grid(15, 15, 0.02f, 0.98f);
  std::vector<vec4> want01, want23;
  for (const vec4& a : in) {
    vec2 g0 = ref::fieldGrad(a.xy(), 0), g1 = ref::fieldGrad(a.xy(), 1);
    vec2 g2 = ref::fieldGrad(a.xy(), 2), g3 = ref::fieldGrad(a.xy(), 3);
    want01.emplace_back(g0.x, g0.y, g1.x, g1.y);
    want23.emplace_back(g2.x, g2.y, g3.x, g3.y);
  }
  // Differences of filtered values (errors ~2e-7) over 2e = 3 texels, so a
  // factor up to 18: 1e-5, plus 1e-6 relative for gradients up to ~50.
  const Tol tol{1e-5f, 1e-6f};
  EXPECT_TRUE(allNear(eval(probe("return vec4(fieldGrad(a.xy, 0), fieldGrad(a.xy, 1));"), in), want01, tol, in));
  std::vector<vec4> got23 = eval(probe("return vec4(fieldGrad(a.xy, 2), fieldGrad(a.xy, 3));"), in);
  EXPECT_TRUE(allNear(got23, want23, tol, in));

  // On the dome's flank the large blur's gradient points at the centre.
  int flank = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    vec2 toCentre((0.5f - in[i].x) * 16.0f / 9.0f, 0.5f - in[i].y);
    float d = ref::length(toCentre);
    if (d < 0.15f || d > 0.45f) continue;
    ++flank;
    EXPECT_GT(ref::dot(vec2(got23[i].x, got23[i].y), toCentre), 0.0f) << "at " << in[i].x << ", " << in[i].y;
  }
  EXPECT_GT(flank, 20);
}

// ---- premultiplied output --------------------------------------------------------------

TEST_F(CommonLibrary, OutPMClampsAndPremultiplies) {
  // a.rgb straight colour, a.a coverage.
  const std::vector<vec4> in = {{0.5f, 0.25f, 1.0f, 0.5f},
                                {2.0f, -1.0f, 0.5f, 1.5f},
                                {0.3f, 0.6f, 0.9f, -0.2f},
                                {1.0f, 1.0f, 1.0f, 1.0f},
                                {0.7f, 0.1f, 0.2f, 0.0f}};
  std::vector<vec4> want;
  for (const vec4& a : in) want.push_back(ref::outPM(a.rgb(), a.w));
  // Clamps are exact and the product is one rounding: 1e-7.
  EXPECT_TRUE(allNear(eval(probe("return outPM(a.rgb, a.a);"), in), want, {1e-7f}, in));
}

TEST_F(CommonLibrary, SafePMLeavesOnlyValidPremultipliedColour) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<vec4> in = {
      {nan, 0.5f, 0.5f, 1.0f},   {0.5f, nan, 0.5f, 1.0f},  {0.5f, 0.5f, nan, 1.0f},  {0.2f, 0.2f, 0.2f, nan},
      {inf, 0.1f, 0.1f, 0.5f},   {0.1f, -inf, 0.1f, 0.5f}, {0.1f, 0.1f, 0.1f, inf},  {2.0f, 0.5f, 0.1f, 0.4f},
      {-0.5f, 0.3f, 1.2f, 2.0f}, {0.2f, 0.3f, 0.4f, 0.5f}, {0.0f, 0.0f, 0.0f, 0.0f},
  };
  std::vector<vec4> want;
  for (const vec4& a : in) want.push_back(ref::safePM(a));
  // Only clamps and minima: exact.
  std::vector<vec4> got = eval(probe("return safePM(a);"), in);
  EXPECT_TRUE(allNear(got, want, {0.0f}, in));
  for (size_t i = 0; i < 7; ++i)
    EXPECT_TRUE(allNear({got[i]}, {vec4(0.0f)}, {0.0f})) << "NaN or infinity in case " << i << " is transparent black";
  EXPECT_TRUE(allNear({got[7]}, {vec4(0.4f, 0.4f, 0.1f, 0.4f)}, {0.0f})) << "colour is limited to alpha";
}

TEST_F(CommonLibrary, OverAndHudOver) {
  // a on top of b (premultiplied).
  const std::vector<vec4> tops = {
      {0.2f, 0.1f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.9f, 0.8f, 0.7f, 1.0f}, {0.05f, 0.1f, 0.15f, 0.2f}};
  const std::vector<vec4> unders = {
      {0.4f, 0.4f, 0.4f, 1.0f}, {0.3f, 0.2f, 0.1f, 0.6f}, {0.5f, 0.5f, 0.5f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
  std::vector<vec4> want;
  for (size_t i = 0; i < tops.size(); ++i) want.push_back(ref::over(tops[i], unders[i]));
  // One multiply-add per component: 1e-7.
  EXPECT_TRUE(allNear(eval(probe("return over(a, b);"), tops, unders), want, {1e-7f}, tops));

  // hudOver(col, alpha, hud): a.rgb straight colour, a.a its coverage, b the
  // premultiplied overlay. Covers the empty case (na 0: colour unchanged),
  // an opaque overlay and soft edges over transparent picture.
  const std::vector<vec4> cols = {{0.2f, 0.4f, 0.6f, 1.0f},
                                  {0.7f, 0.1f, 0.3f, 0.0f},
                                  {0.5f, 0.5f, 0.5f, 0.3f},
                                  {0.9f, 0.2f, 0.1f, 0.0f},
                                  {0.1f, 0.8f, 0.3f, 0.6f}};
  const std::vector<vec4> huds = {{0.1f, 0.0f, 0.0f, 0.25f},
                                  {0.0f, 0.0f, 0.0f, 0.0f},
                                  {0.3f, 0.2f, 0.1f, 1.0f},
                                  {0.2f, 0.1f, 0.05f, 0.4f},
                                  {0.0f, 0.0f, 0.0f, 0.5f}};
  std::vector<vec4> wantHud;
  for (size_t i = 0; i < cols.size(); ++i) {
    vec3 c = cols[i].rgb();
    float al = cols[i].w;
    ref::hudOver(c, al, huds[i]);
    wantHud.emplace_back(c, al);
  }
  std::vector<vec4> got =
      eval(probe("vec3 c = a.rgb; float al = a.a; hudOver(c, al, b); return vec4(c, al);"), cols, huds);
  // A division by the new coverage (at least 0.25 here): 1e-6.
  EXPECT_TRUE(allNear(got, wantHud, {1e-6f}, cols));
  EXPECT_TRUE(allNear({got[1]}, {cols[1]}, {0.0f})) << "nothing over nothing keeps the colour";
  EXPECT_TRUE(allNear({got[3]}, {vec4(0.5f, 0.25f, 0.125f, 0.4f)}, {1e-6f}))
      << "over a transparent picture the overlay's own straight colour shows";
}

// ---- the library inside an effect program -------------------------------------------------

// The library goes into every effect program after the wrapper declarations
// and before the effect and the main wrapper, which call into it (srcPM,
// inertiaD, make3DPM, safePM): the whole program must compile and link.
TEST_F(CommonLibrary, FitsIntoTheAssembledEffectProgram) {
  const char* const effect =
      "void main()\n{\n\tvec2 uv = i_uv / maxUV;\n"
      "\tfragColor = safePM(vol3DPM(srcPM(uv), uv, 0.5) + vec4(fbm3(vec3(toP(uv), time)) * 0.0));\n}\n";
  for (bool on : {false, true}) {
    fxassembly::Switches s;
    s.genericInertia = s.make3D = s.motionReveal = on;
    std::string fragment = shader_text::quickstart_header;
    for (const char* name : {"Studio_3D", "Motion_Mode", "Motion", "Inertia", "Scope", "Mask_Source", "Luma_Key"})
      fragment += std::string("uniform float ") + name + ";\n";
    fragment += fxassembly::assembleMainProgramText(effect, s);
    ffglex::FFGLShader prog;
    EXPECT_TRUE(testsupport::compileProgram(prog, shader_text::quickstart_vertex, fragment)) << "switches " << on;
    prog.FreeGLResources();
  }
}

}  // namespace
