// Single-precision GLSL-style vectors and built-ins for the C++ reference
// models the GPU tests compare against. Only what the references need.
#pragma once
#include <algorithm>
#include <cmath>

namespace ref {

// Components default to zero, so a default-built vector is the zero vector.
struct vec2 {
  float x = 0, y = 0;
  vec2() = default;
  constexpr vec2(float a, float b) : x(a), y(b) {}
  // Explicit, so a float never turns into a vector silently; the scalar overloads below spell the
  // widening out as V(s).
  explicit constexpr vec2(float a) : x(a), y(a) {}
};
struct vec3 {
  float x = 0, y = 0, z = 0;
  vec3() = default;
  constexpr vec3(float a, float b, float c) : x(a), y(b), z(c) {}
  explicit constexpr vec3(float a) : x(a), y(a), z(a) {}
  constexpr vec3(vec2 a, float c) : x(a.x), y(a.y), z(c) {}
  vec2 xy() const { return {x, y}; }
};
struct vec4 {
  float x = 0, y = 0, z = 0, w = 0;
  vec4() = default;
  constexpr vec4(float a, float b, float c, float d) : x(a), y(b), z(c), w(d) {}
  explicit constexpr vec4(float a) : x(a), y(a), z(a), w(a) {}
  constexpr vec4(vec3 a, float d) : x(a.x), y(a.y), z(a.z), w(d) {}
  constexpr vec4(vec2 a, float c, float d) : x(a.x), y(a.y), z(c), w(d) {}
  vec3 rgb() const { return {x, y, z}; }
  vec2 xy() const { return {x, y}; }
  vec2 zw() const { return {z, w}; }
  // Run-time channel pick, used by fieldGrad. There is no range check: an index other than 0, 1 or
  // 2 gives w.
  float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
};

// Component-wise application of a unary or binary float function.
template <class F> vec2 map(vec2 a, F f) { return {f(a.x), f(a.y)}; }
template <class F> vec3 map(vec3 a, F f) { return {f(a.x), f(a.y), f(a.z)}; }
template <class F> vec4 map(vec4 a, F f) { return {f(a.x), f(a.y), f(a.z), f(a.w)}; }
template <class F> vec2 zip(vec2 a, vec2 b, F f) { return {f(a.x, b.x), f(a.y, b.y)}; }
template <class F> vec3 zip(vec3 a, vec3 b, F f) { return {f(a.x, b.x), f(a.y, b.y), f(a.z, b.z)}; }
template <class F> vec4 zip(vec4 a, vec4 b, F f) { return {f(a.x, b.x), f(a.y, b.y), f(a.z, b.z), f(a.w, b.w)}; }

// Stamps out the operators and built-ins for one vector type on top of map and zip, which must
// therefore be declared first. Scalar overloads widen the float with V(s) and reuse the vector
// form. There is a form for float minus vector but none for float divided by vector. clamp lets a
// NaN through, because std::max and std::min return their first argument when the comparison is
// false; safePM depends on knowing this.
#define REF_VEC_OPS(V)                                                                       \
  inline V operator+(V a, V b) { return zip(a, b, [](float p, float q) { return p + q; }); } \
  inline V operator-(V a, V b) { return zip(a, b, [](float p, float q) { return p - q; }); } \
  inline V operator*(V a, V b) { return zip(a, b, [](float p, float q) { return p * q; }); } \
  inline V operator/(V a, V b) { return zip(a, b, [](float p, float q) { return p / q; }); } \
  inline V operator+(V a, float s) { return a + V(s); }                                      \
  inline V operator-(V a, float s) { return a - V(s); }                                      \
  inline V operator*(V a, float s) { return a * V(s); }                                      \
  inline V operator/(V a, float s) { return a / V(s); }                                      \
  inline V operator+(float s, V a) { return V(s) + a; }                                      \
  inline V operator-(float s, V a) { return V(s) - a; }                                      \
  inline V operator*(float s, V a) { return V(s) * a; }                                      \
  inline V operator-(V a) { return map(a, [](float p) { return -p; }); }                     \
  inline V floor(V a) { return map(a, [](float p) { return std::floor(p); }); }              \
  inline V abs(V a) { return map(a, [](float p) { return std::fabs(p); }); }                 \
  inline V fract(V a) { return map(a, [](float p) { return p - std::floor(p); }); }          \
  inline V min(V a, V b) { return zip(a, b, [](float p, float q) { return std::min(p, q); }); } \
  inline V max(V a, V b) { return zip(a, b, [](float p, float q) { return std::max(p, q); }); } \
  inline V clamp(V a, float lo, float hi) { return map(a, [=](float p) { return std::min(std::max(p, lo), hi); }); } \
  inline V mix(V a, V b, float t) { return a * (1.0f - t) + b * t; }                         \
  inline V mix(V a, V b, V t) { return a * (1.0f - t) + b * t; }                             \
  inline V step(V edge, V x) { return zip(edge, x, [](float e, float p) { return p < e ? 0.0f : 1.0f; }); } \
  inline V exp(V a) { return map(a, [](float p) { return std::exp(p); }); }                  \
  inline V min(V a, float s) { return min(a, V(s)); }                                        \
  inline V max(V a, float s) { return max(a, V(s)); }

// Each expansion adds overloads for one type, so a new built-in put in the macro appears for all
// three sizes at once.
REF_VEC_OPS(vec2)
REF_VEC_OPS(vec3)
REF_VEC_OPS(vec4)
#undef REF_VEC_OPS

inline float fract(float a) { return a - std::floor(a); }
// Applies lo first and hi last, so hi wins if the bounds are crossed.
inline float clamp(float a, float lo, float hi) { return std::min(std::max(a, lo), hi); }
// t is not limited to 0..1: make3DPM passes 1.18 to push a colour beyond b, away from a.
inline float mix(float a, float b, float t) { return a * (1.0f - t) + b * t; }
// Equality counts as past the edge: step(0.5, 0.5) is 1.
inline float step(float edge, float x) { return x < edge ? 0.0f : 1.0f; }
// Needs a and b to differ, since their difference is the divisor; fxSmoothstep covers equal edges.
// Example: edges 0 and 2 with x = 0.5 give t = 0.25 and 0.0625 * 2.5 = 0.15625.
inline float smoothstep(float a, float b, float x) {
  float t = clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}
inline float dot(vec2 a, vec2 b) { return a.x * b.x + a.y * b.y; }
inline float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float dot(vec4 a, vec4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float length(vec2 a) { return std::sqrt(dot(a, a)); }
inline float length(vec3 a) { return std::sqrt(dot(a, a)); }
inline float length(vec4 a) { return std::sqrt(dot(a, a)); }
// n must have unit length, otherwise the subtracted part is scaled by its squared length. i points
// towards the surface, which is why rimTube3 passes the negated light direction.
inline vec3 reflect(vec3 i, vec3 n) { return i - 2.0f * dot(n, i) * n; }

// Column-major like GLSL: mat2(c0, c1) * v = v.x * c0 + v.y * c1.
struct mat2 {
  // Columns, not rows: the constructor's first two floats fill c0, so mat2(c, s, -s, c) sends (1,
  // 0) to (c, s).
  vec2 c0, c1;
  constexpr mat2(float a, float b, float c, float d) : c0(a, b), c1(c, d) {}
};
inline vec2 operator*(const mat2& m, vec2 v) { return m.c0 * v.x + m.c1 * v.y; }

}  // namespace ref
