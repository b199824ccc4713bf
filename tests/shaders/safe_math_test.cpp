// The guarded built-ins on the GPU: every overload against its reference over
// ordinary and hostile arguments, and the edge cases they exist for.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/shaders/library_fixtures.h"

namespace {

using ref::vec2;
using ref::vec3;
using ref::vec4;
using shadertest::allNear;
using shadertest::Tol;

class SafeMath : public shadertest::LibraryTest {};

// Argument pairs (a, b) for the two-argument functions: negative, zero,
// tiny, ordinary and large values in every component.
std::vector<vec4> argsA() {
  return {vec4(-2.0f, 0.0f, 0.25f, 3.0f), vec4(0.0f, 1e-35f, 2.0f, -1.0f), vec4(0.5f, 4.0f, -0.0f, 100.0f),
          vec4(1.0f, 9.0f, 1e-3f, 0.7f), vec4(-1e-25f, 0.1f, 16.0f, -7.5f)};
}
std::vector<vec4> argsB() {
  return {vec4(0.5f, 0.0f, 2.0f, 0.5f), vec4(0.0f, 0.5f, -1.0f, 2.0f), vec4(3.0f, 0.5f, 0.0f, -0.5f),
          vec4(2.5f, -1.0f, 0.5f, 3.0f), vec4(0.0f, 1.5f, 0.25f, 1.0f)};
}

struct Overload {
  const char* name;
  const char* probe;  // the body of probe(a, b)
  std::function<vec4(vec4, vec4)> want;
  Tol tol;
};

// Tolerances: the GPU builds pow, log and log2 from its own exp2/log2
// approximations, a few float ulps from the C library's; pow multiplies the
// log by exponents up to 3 and log results reach -100, so relative 1e-5.
// atan is a polynomial good to ~4e-6 radians on llvmpipe: 1e-5. sqrt,
// division and the smoothstep cubic are one or two roundings: 1e-6. The
// absolute part covers results near 0.
const Overload kOverloads[] = {
    {"fxPow float",
     "return vec4(fxPow(a.x, b.x), fxPow(a.y, b.y), fxPow(a.z, b.z), fxPow(a.w, b.w));",
     [](vec4 a, vec4 b) {
       return vec4(ref::fxPow(a.x, b.x), ref::fxPow(a.y, b.y), ref::fxPow(a.z, b.z), ref::fxPow(a.w, b.w));
     },
     {1e-6f, 1e-5f}},
    {"fxPow vec2",
     "return vec4(fxPow(a.xy, b.xy), fxPow(a.zw, b.zw));",
     [](vec4 a, vec4 b) {
       vec2 p = ref::fxPow(a.xy(), b.xy()), q = ref::fxPow(a.zw(), b.zw());
       return vec4(p.x, p.y, q.x, q.y);
     },
     {1e-6f, 1e-5f}},
    {"fxPow vec3",
     "return vec4(fxPow(a.xyz, b.xyz), 0.0);",
     [](vec4 a, vec4 b) { return vec4(ref::fxPow(a.rgb(), b.rgb()), 0.0f); },
     {1e-6f, 1e-5f}},
    {"fxPow vec4", "return fxPow(a, b);", [](vec4 a, vec4 b) { return ref::fxPow(a, b); }, {1e-6f, 1e-5f}},
    {"fxSqrt float",
     "return vec4(fxSqrt(a.x), fxSqrt(a.y), fxSqrt(a.z), fxSqrt(a.w));",
     [](vec4 a, vec4) { return vec4(ref::fxSqrt(a.x), ref::fxSqrt(a.y), ref::fxSqrt(a.z), ref::fxSqrt(a.w)); },
     {1e-6f, 1e-6f}},
    {"fxSqrt vec2",
     "return vec4(fxSqrt(a.xy), fxSqrt(a.zw));",
     [](vec4 a, vec4) {
       vec2 p = ref::fxSqrt(a.xy()), q = ref::fxSqrt(a.zw());
       return vec4(p.x, p.y, q.x, q.y);
     },
     {1e-6f, 1e-6f}},
    {"fxSqrt vec3",
     "return vec4(fxSqrt(a.xyz), 0.0);",
     [](vec4 a, vec4) { return vec4(ref::fxSqrt(a.rgb()), 0.0f); },
     {1e-6f, 1e-6f}},
    {"fxSqrt vec4", "return fxSqrt(a);", [](vec4 a, vec4) { return ref::fxSqrt(a); }, {1e-6f, 1e-6f}},
    {"fxLog float",
     "return vec4(fxLog(a.x), fxLog(a.y), fxLog(a.z), fxLog(a.w));",
     [](vec4 a, vec4) { return vec4(ref::fxLog(a.x), ref::fxLog(a.y), ref::fxLog(a.z), ref::fxLog(a.w)); },
     {1e-5f, 1e-5f}},
    {"fxLog vec3",
     "return vec4(fxLog(a.xyz), 0.0);",
     [](vec4 a, vec4) { return vec4(ref::fxLog(a.rgb()), 0.0f); },
     {1e-5f, 1e-5f}},
    {"fxLog2 float",
     "return vec4(fxLog2(a.x), fxLog2(a.y), fxLog2(a.z), fxLog2(a.w));",
     [](vec4 a, vec4) { return vec4(ref::fxLog2(a.x), ref::fxLog2(a.y), ref::fxLog2(a.z), ref::fxLog2(a.w)); },
     {1e-5f, 1e-5f}},
    {"fxLog2 vec3",
     "return vec4(fxLog2(a.xyz), 0.0);",
     [](vec4 a, vec4) { return vec4(ref::fxLog2(a.rgb()), 0.0f); },
     {1e-5f, 1e-5f}},
    {"fxAtan y x",
     "return vec4(fxAtan(a.x, b.x), fxAtan(a.y, b.y), fxAtan(a.z, b.z), fxAtan(a.w, b.w));",
     [](vec4 a, vec4 b) {
       return vec4(ref::fxAtan(a.x, b.x), ref::fxAtan(a.y, b.y), ref::fxAtan(a.z, b.z), ref::fxAtan(a.w, b.w));
     },
     {1e-5f}},
    {"fxAtan yx",
     "return vec4(fxAtan(a.x), fxAtan(a.y), fxAtan(a.z), fxAtan(a.w));",
     [](vec4 a, vec4) { return vec4(ref::fxAtan(a.x), ref::fxAtan(a.y), ref::fxAtan(a.z), ref::fxAtan(a.w)); },
     {1e-5f}},
    {"fxNormalize vec2",
     "return vec4(fxNormalize(a.xy), fxNormalize(a.zw));",
     [](vec4 a, vec4) {
       vec2 p = ref::fxNormalize(a.xy()), q = ref::fxNormalize(a.zw());
       return vec4(p.x, p.y, q.x, q.y);
     },
     {1e-6f, 1e-6f}},
    {"fxNormalize vec3",
     "return vec4(fxNormalize(a.xyz), 0.0);",
     [](vec4 a, vec4) { return vec4(ref::fxNormalize(a.rgb()), 0.0f); },
     {1e-6f, 1e-6f}},
    {"fxNormalize vec4", "return fxNormalize(a);", [](vec4 a, vec4) { return ref::fxNormalize(a); }, {1e-6f, 1e-6f}},
    {"fxSmoothstep float",
     "return vec4(fxSmoothstep(a.x, b.x, a.z), fxSmoothstep(a.y, b.y, b.z), "
     "fxSmoothstep(b.x, a.x, a.w), fxSmoothstep(a.x, a.x, b.w));",
     [](vec4 a, vec4 b) {
       return vec4(ref::fxSmoothstep(a.x, b.x, a.z), ref::fxSmoothstep(a.y, b.y, b.z), ref::fxSmoothstep(b.x, a.x, a.w),
                   ref::fxSmoothstep(a.x, a.x, b.w));
     },
     {1e-6f, 1e-6f}},
    {"fxSmoothstep float vec2",
     "return vec4(fxSmoothstep(a.x, b.x, b.zw), fxSmoothstep(b.y, a.y, a.zw));",
     [](vec4 a, vec4 b) {
       vec2 p = ref::fxSmoothstep(a.x, b.x, b.zw()), q = ref::fxSmoothstep(b.y, a.y, a.zw());
       return vec4(p.x, p.y, q.x, q.y);
     },
     {1e-6f, 1e-6f}},
    {"fxSmoothstep float vec3",
     "return vec4(fxSmoothstep(a.x, b.x, b.yzw), 0.0);",
     [](vec4 a, vec4 b) { return vec4(ref::fxSmoothstep(a.x, b.x, vec3(b.y, b.z, b.w)), 0.0f); },
     {1e-6f, 1e-6f}},
    {"fxSmoothstep float vec4",
     "return fxSmoothstep(a.y, b.y, b);",
     [](vec4 a, vec4 b) { return ref::fxSmoothstep(a.y, b.y, b); },
     {1e-6f, 1e-6f}},
    {"fxSmoothstep vec2",
     "return vec4(fxSmoothstep(a.xy, b.xy, a.zw), fxSmoothstep(b.zw, a.zw, b.xy));",
     [](vec4 a, vec4 b) {
       vec2 p = ref::fxSmoothstep(a.xy(), b.xy(), a.zw()), q = ref::fxSmoothstep(b.zw(), a.zw(), b.xy());
       return vec4(p.x, p.y, q.x, q.y);
     },
     {1e-6f, 1e-6f}},
    {"fxSmoothstep vec3",
     "return vec4(fxSmoothstep(a.xyz, b.xyz, b.yzw), 0.0);",
     [](vec4 a, vec4 b) { return vec4(ref::fxSmoothstep(a.rgb(), b.rgb(), vec3(b.y, b.z, b.w)), 0.0f); },
     {1e-6f, 1e-6f}},
    {"fxSmoothstep vec4",
     "return fxSmoothstep(a, b, b.wzyx);",
     [](vec4 a, vec4 b) { return ref::fxSmoothstep(a, b, vec4(b.w, b.z, b.y, b.x)); },
     {1e-6f, 1e-6f}},
};

TEST_F(SafeMath, EveryOverloadMatchesItsReference) {
  const std::vector<vec4> a = argsA(), b = argsB();
  for (const Overload& o : kOverloads) {
    SCOPED_TRACE(o.name);
    std::vector<vec4> want;
    for (size_t i = 0; i < a.size(); ++i) want.push_back(o.want(a[i], b[i]));
    const std::string probe = std::string("vec4 probe(vec4 a, vec4 b) { ") + o.probe + " }";
    EXPECT_TRUE(allNear(eval(probe, a, b), want, o.tol, a));
  }
}

// Equal edges make a step at the edge; reversed edges fall from 1 to 0.
// Every shape of overload is asked the same question. The polynomial at
// t = 0 and t = 1 is exact, so the step values are compared exactly.
TEST_F(SafeMath, SmoothstepWithEqualOrReversedEdges) {
  const char* const probes[] = {
      "return vec4(fxSmoothstep(b.x, b.y, a.x), fxSmoothstep(b.x, b.y, a.y), fxSmoothstep(b.x, b.y, a.z), "
      "fxSmoothstep(b.x, b.y, a.w));",
      "return vec4(fxSmoothstep(b.x, b.y, a.xy), fxSmoothstep(b.x, b.y, a.zw));",
      "return vec4(fxSmoothstep(b.x, b.y, a.xyz), fxSmoothstep(b.x, b.y, a.w));",
      "return fxSmoothstep(b.x, b.y, a);",
      "return vec4(fxSmoothstep(b.xx, b.yy, a.xy), fxSmoothstep(b.xx, b.yy, a.zw));",
      "return vec4(fxSmoothstep(b.xxx, b.yyy, a.xyz), fxSmoothstep(b.x, b.y, a.w));",
      "return fxSmoothstep(b.xxxx, b.yyyy, a);",
      // The library's own text says smoothstep; it must land on the guarded one.
      "return vec4(smoothstep(b.x, b.y, a.x), smoothstep(b.x, b.y, a.y), smoothstep(b.x, b.y, a.z), "
      "smoothstep(b.x, b.y, a.w));",
  };
  struct Case {
    vec2 edges;
    vec4 x;
    vec4 want;
  };
  const Case cases[] = {
      {{0.5f, 0.5f}, {0.0f, 0.4999f, 0.5f, 0.9f}, {0.0f, 0.0f, 1.0f, 1.0f}},
      {{0.5f, 0.5f}, {-3.0f, 0.5001f, 7.0f, 0.49f}, {0.0f, 1.0f, 1.0f, 0.0f}},
      {{1.0f, 0.0f}, {0.0f, 1.0f, -0.5f, 1.5f}, {1.0f, 0.0f, 1.0f, 0.0f}},
      {{1.0f, 0.0f},
       {0.5f, 0.25f, 0.75f, 0.9f},
       {0.5f, ref::smoothstep(0.0f, 1.0f, 0.75f), ref::smoothstep(0.0f, 1.0f, 0.25f),
        ref::smoothstep(0.0f, 1.0f, 0.1f)}},
  };
  std::vector<vec4> x, edges, want;
  for (const Case& c : cases) {
    x.push_back(c.x);
    edges.emplace_back(c.edges.x, c.edges.y, 0.0f, 0.0f);
    want.push_back(c.want);
  }
  for (const char* p : probes) {
    SCOPED_TRACE(p);
    std::vector<vec4> got = eval(std::string("vec4 probe(vec4 a, vec4 b) { ") + p + " }", x, edges);
    // Steps exactly; interior points of the falling edge to 1e-6 (a division
    // by -1 and the cubic: two roundings).
    EXPECT_TRUE(allNear(got, want, {1e-6f}, x));
    for (size_t i = 0; i < 3 && i < got.size(); ++i)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(got[i][c], want[i][c]) << "case " << i << " component " << c;
  }
}

// The values the guards exist for, through the plain names as the library and
// effects write them (rewritten) and through the fx names.
TEST_F(SafeMath, GuardsReplaceInvalidResults) {
  struct Case {
    const char* name;
    const char* probe;
    vec4 a;
    vec4 want;
    Tol tol;
  };
  const float pi = ref::PI;
  const Case cases[] = {
      // pow(1e-30, 0.5) = 1e-15: relative 1e-5 for the GPU's exp2/log2.
      {"pow of a negative base",
       "return vec4(pow(a.x, a.y), fxPow(a.xy, a.yy).x, fxPow(a.xyz, a.yyy).x, fxPow(a, a.yyyy).x);",
       {-2.0f, 0.5f, 0.0f, 0.0f},
       vec4(1e-15f),
       {0.0f, 1e-5f}},
      {"pow of zero to zero",
       "return vec4(pow(a.x, a.y), fxPow(a.xy, a.yy).x, fxPow(a.xyz, a.yyy).x, fxPow(a, a.yyyy).x);",
       {0.0f, 0.0f, 0.0f, 0.0f},
       vec4(1.0f),
       {0.0f}},
      {"sqrt of a negative",
       "return vec4(sqrt(a.x), fxSqrt(a.xy).x, fxSqrt(a.xyz).x, fxSqrt(a).x);",
       {-4.0f, 0.0f, 0.0f, 0.0f},
       vec4(0.0f),
       {0.0f}},
      // log(1e-30) and log2(1e-30): the GPU's log2 is good to a few ulps.
      {"log of zero and below",
       "return vec4(log(a.x), log(a.y), log2(a.x), log2(a.y));",
       {0.0f, -1.0f, 0.0f, 0.0f},
       vec4(std::log(1e-30f), std::log(1e-30f), std::log2(1e-30f), std::log2(1e-30f)),
       {0.0f, 1e-5f}},
      {"log of zero, vec3",
       "return vec4(log(a.xyz).x, log2(a.xyz).y, 0.0, 0.0);",
       {0.0f, -1.0f, 0.0f, 0.0f},
       vec4(std::log(1e-30f), std::log2(1e-30f), 0.0f, 0.0f),
       {0.0f, 1e-5f}},
      // atan(0, -1) is pi; the GPU's atan is a polynomial good to ~4e-6.
      {"atan at the origin and on the negative axis",
       "return vec4(atan(a.x, a.y), atan(a.x, a.z), atan(a.z, a.w), atan(a.x));",
       {0.0f, 0.0f, -1.0f, 1.0f},
       vec4(0.0f, pi, -pi / 4.0f, 0.0f),
       {1e-5f}},
      {"normalize of zero vectors",
       "return vec4(normalize(a.xy), normalize(a.xyz).z, normalize(a).w);",
       {0.0f, 0.0f, 0.0f, 0.0f},
       vec4(0.0f, 0.0f, 1.0f, 0.0f),
       {0.0f}},
      {"normalize of zero vec3",
       "return vec4(normalize(a.xyz), 0.0);",
       {0.0f, 0.0f, 0.0f, 0.0f},
       vec4(0.0f, 0.0f, 1.0f, 0.0f),
       {0.0f}},
      {"normalize of zero vec4", "return normalize(a);", {0.0f, 0.0f, 0.0f, 0.0f}, vec4(0.0f), {0.0f}},
      {"normalize of an ordinary vec2",
       "return vec4(normalize(a.xy), normalize(a.zw));",
       {3.0f, 4.0f, 0.0f, -2.0f},
       vec4(0.6f, 0.8f, 0.0f, -1.0f),
       {1e-6f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<vec4> got = eval(std::string("vec4 probe(vec4 a, vec4 b) { ") + c.probe + " }", {c.a});
    EXPECT_TRUE(allNear(got, {c.want}, c.tol, {c.a}));
  }
}

// Only the listed overloads exist: a rewritten log of a vec2 has nothing to
// call, so such text must not compile (an effect author finds out at once).
TEST_F(SafeMath, MissingOverloadsDoNotCompile) {
  for (const char* body :
       {"return vec4(log(a.xy), 0.0, 0.0);", "return log2(a);", "return vec4(atan(a.xy, a.zw), 0.0, 0.0);"}) {
    shadertest::ShaderEval e(std::string("vec4 probe(vec4 a, vec4 b) { ") + body + " }");
    EXPECT_FALSE(e.ok()) << body;
  }
  shadertest::ShaderEval fine("vec4 probe(vec4 a, vec4 b) { return vec4(log(a.xyz), log2(a.w)); }");
  EXPECT_TRUE(fine.ok()) << fine.log();
}

}  // namespace
