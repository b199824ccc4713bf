// Relief shading on the GPU: the volume shading an effect applies to its
// colour, the outline tube and the studio relief the wrapper applies to the
// finished picture, against the C++ reference and the behaviour they promise.
#include <cmath>
#include <string>
#include <vector>

#include "tests/shaders/library_fixtures.h"

namespace {

using ref::vec2;
using ref::vec3;
using ref::vec4;
using shadertest::allNear;
using shadertest::Tol;

constexpr float kAspect = 16.0f / 9.0f;

std::string probe(const std::string& body) { return "vec4 probe(vec4 a, vec4 b) { " + body + " }"; }

// A 1920 x 1080 output with a round person in a 96 x 54 mask field, 3.7 s in.
class Relief : public shadertest::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    ref::Uniforms& u = ref::uniforms();
    u.resolution = {1920.0f, 1080.0f};
    u.fieldTexel = {1.0f / 96.0f, 1.0f / 54.0f};
    u.maskField = shadertest::personField(96, 54, kAspect);
    u.time = 3.7f;  // the tube's lumps drift with time
  }

  // uv of a point at distance d (picture heights) from the person's centre in
  // direction angle.
  static vec2 around(float d, float angle) {
    return {0.5f + d * std::cos(angle) / kAspect, 0.5f + d * std::sin(angle)};
  }
};

// Points over the person, its outline and the background, as (uv, 0, 0).
std::vector<vec4> sceneGrid() { return shadertest::grid(17, 13, 0.03f, 0.97f); }

// The tube's lumps come from fbm2 at 7 * P + (0, 0.1 time). Where a corner
// hash of it sits near the 0/1 wrap the GPU may see the other side, so
// comparisons that draw lumpy tubes keep to points clear of it.
std::vector<vec4> lumpStable(const std::vector<vec4>& in) {
  std::vector<vec4> out;
  for (const vec4& a : in)
    if (shadertest::fbm2Stable(7.0f * ref::toP(a.xy()) + vec2(0.0f, 0.1f * ref::uniforms().time), 0.015f))
      out.push_back(a);
  return out;
}

// ---- volume shading ------------------------------------------------------------------

// Under "Full Frame" the mask is 1 everywhere and the luminance flat: the
// normal is straight up, the diffuse term divides by its own flat value and
// the highlight above flat is 0, so the colour comes back unchanged. Only
// that division rounds: 1e-6.
TEST_F(Relief, Vol3DKeepsAFlatFullFrame) {
  const std::vector<vec4> cols = {
      {0.5f, 0.5f, 0.5f, 1.0f}, {0.1f, 0.1f, 0.1f, 0.3f}, {0.9f, 0.9f, 0.9f, 1.0f}, {0.8f, 0.3f, 0.1f, 1.0f}};
  for (float lum : {0.2f, 0.75f}) {
    ref::uniforms().maskField = shadertest::constantTexture({1.0f, 1.0f, 1.0f, lum});
    std::vector<vec4> uv, col, want;
    for (const vec4& p : shadertest::grid(4, 4, 0.0f, 1.0f))
      for (const vec4& c : cols) {
        uv.push_back(p);
        col.push_back(c);
        want.emplace_back(c.rgb(), 0.0f);
      }
    SCOPED_TRACE(::testing::Message() << "luminance " << lum);
    EXPECT_TRUE(allNear(eval(probe("return vec4(vol3D(b.rgb, a.xy, 1.0), 0.0);"), uv, col), want, {1e-6f}, uv));
    EXPECT_TRUE(allNear(eval(probe("return vec4(vol3D(b.rgb, a.xy, 0.4), 0.0);"), uv, col), want, {1e-6f}, uv));
  }
}

// Away from the person (mask 0) the shading's weight is 0, and an amount of
// 0.001 or less switches it off: the colour comes back exactly.
TEST_F(Relief, Vol3DLeavesColourAloneOutsideThePersonOrWhenOff) {
  const std::vector<vec4> cols = {
      {0.5f, 0.5f, 0.5f, 0}, {0.9f, 0.2f, 0.1f, 0}, {0.0f, 0.0f, 0.0f, 0}, {1.0f, 1.0f, 1.0f, 0}};
  const std::vector<vec4> uv = {{0.3f, 0.3f, 0, 0}, {0.5f, 0.5f, 0, 0}, {0.66f, 0.5f, 0, 0}, {0.9f, 0.1f, 0, 0}};
  ref::uniforms().maskField = ref::Sampler2D{};  // an empty picture: all 0
  EXPECT_TRUE(allNear(eval(probe("return vec4(vol3D(b.rgb, a.xy, 1.0), 0.0);"), uv, cols), cols, {0.0f}, uv));

  ref::uniforms().maskField = shadertest::personField(96, 54, kAspect);
  EXPECT_TRUE(allNear(eval(probe("return vec4(vol3D(b.rgb, a.xy, 0.001), 0.0);"), uv, cols), cols, {0.0f}, uv));
  EXPECT_TRUE(allNear(eval(probe("return vec4(vol3D(b.rgb, a.xy, 0.0), 0.0);"), uv, cols), cols, {0.0f}, uv));
}

// Tolerance of the shading: normals from differences of filtered values
// (errors ~1e-6 after the factor 7), then pow(., 40) and pow(., 1.6) on the
// GPU's exp2/log2, each a few ulps relative; results up to ~2: 2e-5.
constexpr Tol kShadeTol{2e-5f, 1e-5f};

TEST_F(Relief, Vol3DAndVol3DPMMatchTheReference) {
  const std::vector<vec4> colours = {{0.8f, 0.3f, 0.1f, 1.0f}, {0.2f, 0.6f, 0.9f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.0f}};
  std::vector<vec4> uv, col;
  for (const vec4& p : sceneGrid())
    for (const vec4& c : colours) {
      uv.push_back(p);
      col.push_back(c);
    }
  for (float amt : {0.35f, 1.0f}) {
    SCOPED_TRACE(::testing::Message() << "amount " << amt);
    std::vector<vec4> want, wantPM;
    for (size_t i = 0; i < uv.size(); ++i) {
      want.emplace_back(ref::vol3D(col[i].rgb(), uv[i].xy(), amt), 0.0f);
      vec4 pm(col[i].rgb() * col[i].w, col[i].w);
      wantPM.push_back(ref::vol3DPM(pm, uv[i].xy(), amt));
    }
    const std::string a = std::to_string(amt);
    EXPECT_TRUE(allNear(eval(probe("return vec4(vol3D(b.rgb, a.xy, " + a + "), 0.0);"), uv, col), want, kShadeTol, uv));
    std::vector<vec4> pm = eval(probe("return vol3DPM(vec4(b.rgb * b.a, b.a), a.xy, " + a + ");"), uv, col);
    EXPECT_TRUE(allNear(pm, wantPM, kShadeTol, uv));
    for (size_t i = 0; i < pm.size(); ++i) EXPECT_EQ(pm[i].w, col[i].w) << "vol3DPM keeps alpha";
  }
  // The shading does something over the person: a flank differs from flat.
  std::vector<vec4> flank = eval(probe("return vec4(vol3D(b.rgb, a.xy, 1.0), 0.0);"), {vec4(around(0.2f, 2.5f), 0, 0)},
                                 {vec4(0.5f, 0.5f, 0.5f, 1.0f)});
  EXPECT_GT(std::fabs(flank[0].x - 0.5f), 0.01f);
}

// ---- outline tube ----------------------------------------------------------------------

// a.xy uv; b = (width, gloss, inset, lumpy); fixed shadow, lit and highlight colours.
const char* const kTubeProbe =
    "return rimTube3(a.xy, b.x, vec3(0.2, 0.05, 0.0), vec3(1.0, 0.5, 0.2), vec3(1.0), b.y, b.z, b.w);";

vec4 refTube(vec4 a, vec4 b) {
  return ref::rimTube3(a.xy(), b.x, vec3(0.2f, 0.05f, 0.0f), vec3(1.0f, 0.5f, 0.2f), vec3(1.0f), b.y, b.z, b.w);
}

TEST_F(Relief, RimTube3IsEmptyWithoutWidthOrAwayFromTheOutline) {
  const std::vector<vec4> uv = {{0.5f, 0.5f, 0, 0}, {0.5f + 0.28f / kAspect, 0.5f, 0, 0}, {0.5f, 0.78f, 0, 0}};
  for (vec4 params : {vec4(0.0f, 0.9f, 0.35f, 0.55f), vec4(0.001f, 0.5f, 0.0f, 1.0f)}) {
    const std::vector<vec4> b(uv.size(), params);
    EXPECT_TRUE(allNear(eval(probe(kTubeProbe), uv, b), std::vector<vec4>(uv.size(), vec4(0.0f)), {0.0f}, uv))
        << "width " << params.x;
  }
  // The large blur is 0 everywhere here: far below any tube centre level.
  ref::uniforms().maskField = ref::Sampler2D{};
  const std::vector<vec4> b(uv.size(), vec4(1.0f, 0.9f, 1.0f, 1.0f));
  EXPECT_TRUE(allNear(eval(probe(kTubeProbe), uv, b), std::vector<vec4>(uv.size(), vec4(0.0f)), {0.0f}, uv));
}

TEST_F(Relief, RimTube3MatchesTheReference) {
  struct Case {
    const char* name;
    vec4 params;  // width, gloss, inset, lumpy
    bool stable;  // keep to points whose lumps are clear of hash wraps
    Tol tol;
  };
  // Without lumps the tube is smooth arithmetic on filtered values, with a
  // pow up to 80 (relative 1e-5 on the GPU's exp2/log2): 1e-4. With lumps,
  // fbm2 may differ by up to 0.01 (hash rounding), which moves w by
  // 0.01 * 1.2 * lumpy and the coverage by up to 1 / 0.15 times that, and
  // tilts the normal: 0.06 for lumpy 0.55.
  const Case cases[] = {
      {"smooth, thin", {0.3f, 0.2f, 0.0f, 0.0f}, false, {1e-4f, 1e-4f}},
      {"smooth, wide, inset", {1.0f, 0.9f, 1.0f, 0.0f}, false, {1e-4f, 1e-4f}},
      {"lumpy as make3DPM draws it", {0.6f, 0.9f, 0.35f, 0.55f}, true, {0.06f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The grid, plus a dense walk across the tube on the upper left, where
    // its normal turns towards the light's mirror direction (highlight).
    std::vector<vec4> uv = sceneGrid();
    for (float ang : {1.9f, 2.15f, 2.4f})
      for (float d = 0.2f; d < 0.36f; d += 0.004f) uv.emplace_back(around(d, ang), 0.0f, 0.0f);
    if (c.stable) uv = lumpStable(uv);
    ASSERT_GE(uv.size(), 100u);
    const std::vector<vec4> b(uv.size(), c.params);
    std::vector<vec4> want;
    for (const vec4& a : uv) want.push_back(refTube(a, c.params));
    std::vector<vec4> got = eval(probe(kTubeProbe), uv, b);
    EXPECT_TRUE(allNear(got, want, c.tol, uv));
    int drawn = 0;
    for (const vec4& g : got) drawn += g.w > 0.5f ? 1 : 0;
    EXPECT_GT(drawn, 5) << "the tube shows somewhere along the outline";
  }
}

// ---- studio relief -----------------------------------------------------------------------

// a = (uv, S, 0) with S the "Studio_3D" amount, passed the way the wrapper
// does; b the premultiplied effect colour.
const char* const kStudioProbe = "return make3DPM(b, a.xy, 0.9 * a.z, 0.6 * a.z, 0.7 * a.z);";

std::vector<vec4> refStudio(const std::vector<vec4>& a, const std::vector<vec4>& b) {
  std::vector<vec4> out;
  for (size_t i = 0; i < a.size(); ++i)
    out.push_back(ref::make3DPM(b[i], a[i].xy(), 0.9f * a[i].z, 0.6f * a[i].z, 0.7f * a[i].z));
  return out;
}

// Tolerance of the studio relief: the lit dome is smooth (pow up to 110 and
// exp on the GPU, relative 1e-5 each, through a tone map and an 18 %
// saturation push: 1e-4), but the tube on top carries fbm2's lumps (see the
// tube's tolerance): 0.06 where the tube shows.
constexpr Tol kStudioTol{0.06f};
constexpr Tol kDomeTol{1e-4f, 1e-4f};

// A picture of fine diagonal colour stripes (period ~0.03 uv), so that where
// the tube takes the picture's colour, reading it from the wrong place shows.
ref::Sampler2D stripes() {
  ref::Sampler2D s;
  s.width = 512;
  s.height = 288;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      float ph = 2.0f * ref::PI * (static_cast<float>(x) / 15.0f + static_cast<float>(y) / 9.0f);
      s.texels.emplace_back(0.5f + 0.5f * std::sin(ph), 0.5f + 0.5f * std::cos(ph), 0.3f, 1.0f);
    }
  return s;
}

TEST_F(Relief, Make3DPMMatchesTheReference) {
  ref::uniforms().physField = shadertest::constantTexture({0.3f, -0.2f, 0.0f, 0.0f});
  ref::uniforms().inputTexture = stripes();
  const std::vector<vec4> fx = {
      {0.6f, 0.3f, 0.1f, 1.0f}, {0.1f, 0.2f, 0.25f, 0.5f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.05f, 0.05f, 0.05f, 0.2f}};
  std::vector<vec4> a, b;
  for (const vec4& p : lumpStable(sceneGrid()))
    for (float S : {0.4f, 1.0f})
      for (const vec4& c : fx) {
        a.emplace_back(p.x, p.y, S, 0.0f);
        b.push_back(c);
      }
  std::vector<vec4> got = eval(probe(kStudioProbe), a, b), want = refStudio(a, b);
  EXPECT_TRUE(allNear(got, want, kStudioTol, a));
  // Without the tube (edge 0) the rest is smooth and held to the tight tolerance.
  std::vector<vec4> noTube;
  for (size_t i = 0; i < a.size(); ++i)
    noTube.push_back(ref::make3DPM(b[i], a[i].xy(), 0.9f * a[i].z, 0.0f, 0.7f * a[i].z));
  EXPECT_TRUE(allNear(eval(probe("return make3DPM(b, a.xy, 0.9 * a.z, 0.0, 0.7 * a.z);"), a, b), noTube, kDomeTol, a));
  // With nothing to do it hands the colour back (to within the division and
  // multiplication by alpha it would otherwise do).
  std::vector<vec4> off = eval(probe("return make3DPM(b, a.xy, 0.0, 0.0, 0.0);"), a, b);
  EXPECT_TRUE(allNear(off, b, {1e-6f}, a));
}

// No mask: the relief still relights the colour, but there is no outline to
// draw a tube along and nothing to cast a shadow.
TEST_F(Relief, Make3DPMDrawsNoTubeOrShadowWithoutAPerson) {
  ref::uniforms().maskField = ref::Sampler2D{};
  const std::vector<vec4> fx = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.3f, 0.2f, 0.1f, 0.5f}, {0.6f, 0.3f, 0.1f, 1.0f}};
  std::vector<vec4> a, b;
  for (const vec4& p : shadertest::grid(5, 5, 0.0f, 1.0f))
    for (const vec4& c : fx) {
      a.emplace_back(p.x, p.y, 1.0f, 0.0f);
      b.push_back(c);
    }
  std::vector<vec4> got = eval(probe(kStudioProbe), a, b);
  EXPECT_TRUE(allNear(got, refStudio(a, b), kDomeTol, a));
  for (size_t i = 0; i < got.size(); ++i) {
    // Tube and shadow would both add coverage; none is added, exactly.
    EXPECT_EQ(got[i].w, b[i].w) << "at " << a[i].x << ", " << a[i].y;
    if (b[i].w == 0.0f) {
      EXPECT_TRUE(allNear({got[i]}, {vec4(0.0f)}, {0.0f}));
    }
  }
}

// Where the effect left the picture transparent, the tube takes its colour
// from the picture 0.015 uv inside the outline. Along the horizontal through
// the person's centre the tube lies at x 0.655 .. 0.661 (large blur near the
// tube's level 0.57); the picture is red only in the band x 0.634 .. 0.652
// that is 0.015 further in, and blue elsewhere, so reading at the outline
// itself, outwards, or twice as far in all give blue.
TEST_F(Relief, Make3DPMTakesTheTubeColourFromInsideTheOutline) {
  ref::Sampler2D picture;
  picture.width = 512;
  picture.height = 288;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / 512.0f;
      picture.texels.push_back(u > 0.634f && u < 0.652f ? vec4(1.0f, 0.0f, 0.0f, 1.0f) : vec4(0.0f, 0.0f, 1.0f, 1.0f));
    }
  ref::uniforms().inputTexture = picture;

  // At time 0 most of these points have lumps clear of hash wraps.
  ref::uniforms().time = 0.0f;
  std::vector<vec4> a;
  for (float d : {0.275f, 0.278f, 0.281f, 0.284f, 0.287f}) a.emplace_back(around(d, 0.0f), 1.0f, 0.0f);
  a = lumpStable(a);
  ASSERT_GE(a.size(), 2u);
  const std::vector<vec4> clear(a.size(), vec4(0.0f));
  std::vector<vec4> got = eval(probe(kStudioProbe), a, clear);
  EXPECT_TRUE(allNear(got, refStudio(a, clear), kStudioTol, a));
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_GT(got[i].w, 0.5f) << "the tube covers x = " << a[i].x;
    EXPECT_GT(got[i].x, got[i].z + 0.1f) << "red from inside, not blue, at x = " << a[i].x;
  }
  // An opaque effect colour wins over the picture.
  std::vector<vec4> green = eval(probe(kStudioProbe), a, std::vector<vec4>(a.size(), vec4(0.0f, 0.8f, 0.0f, 1.0f)));
  for (const vec4& g : green) EXPECT_GT(g.y, g.x + 0.1f) << "the tube is the effect's green";
}

// Body motion to the right swings the key light to the left: the left flank
// of the dome brightens against the right one, and the result is the
// reference's at both speeds.
TEST_F(Relief, Make3DPMKeyLightSwingsAgainstBodyMotion) {
  std::vector<vec4> a, b;
  for (float d : {0.12f, 0.18f, 0.22f}) {
    a.emplace_back(around(d, ref::PI), 1.0f, 0.0f);  // left flank
    a.emplace_back(around(d, 0.0f), 1.0f, 0.0f);     // right flank
  }
  b.assign(a.size(), vec4(0.5f, 0.5f, 0.5f, 1.0f));
  float contrast[2] = {};
  std::vector<vec4> results[2];
  for (int k = 0; k < 2; ++k) {
    const float v = k == 0 ? 0.0f : 0.4f;  // uv per second to the right
    ref::uniforms().physField = shadertest::constantTexture({v, 0.0f, 0.0f, 0.0f});
    results[k] = eval(probe("return make3DPM(b, a.xy, 0.9 * a.z, 0.0, 0.0);"), a, b);
    std::vector<vec4> want;
    for (size_t i = 0; i < a.size(); ++i) want.push_back(ref::make3DPM(b[i], a[i].xy(), 0.9f, 0.0f, 0.0f));
    EXPECT_TRUE(allNear(results[k], want, kDomeTol, a)) << "velocity " << v;
    for (size_t i = 0; i < a.size(); i += 2)
      contrast[k] += ref::luma(results[k][i].rgb()) - ref::luma(results[k][i + 1].rgb());
  }
  EXPECT_GT(contrast[1], contrast[0] + 0.05f)
      << "left against right, still " << contrast[0] << ", moving " << contrast[1];
}

// The drop shadow falls right and down of the person, over uncovered
// background only.
TEST_F(Relief, Make3DPMCastsItsShadowRightAndDown) {
  const std::vector<vec4> a = {{0.62f, 0.17f, 1.0f, 0.0f}, {0.38f, 0.83f, 1.0f, 0.0f}, {0.62f, 0.17f, 1.0f, 0.0f}};
  const std::vector<vec4> b = {vec4(0.0f), vec4(0.0f), vec4(0.2f, 0.4f, 0.6f, 1.0f)};
  std::vector<vec4> got = eval(probe(kStudioProbe), a, b);
  EXPECT_TRUE(allNear(got, refStudio(a, b), kStudioTol, a));
  EXPECT_GT(got[0].w, got[1].w + 0.1f) << "below right is darker than above left";
  EXPECT_EQ(got[0].x + got[0].y + got[0].z, 0.0f) << "the shadow is black";
  EXPECT_EQ(got[2].w, 1.0f) << "no shadow over an opaque effect";
}

}  // namespace
