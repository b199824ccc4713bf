/*
 * Computes on the CPU, for one position at a time, what the common shader functions return:
 * texture reads, hashes and noise, relief lighting and premultiplied compositing. Positions arrive
 * either as uv in 0..1 or in P space, where x is stretched by the aspect ratio so that distances
 * are equal on both axes. The samplers clamp uv and read the textures in the shared uniforms()
 * record; the shading functions take slopes from the mask field, build a normal and light it.
 * Colours are divided by alpha before lighting and multiplied by it again afterwards. Nothing here
 * writes to the shared record, so equal inputs and equal uniforms give equal results.
 */
#include "tests/reference/shader_reference.h"

#include <cmath>

namespace ref {

// ---- textures ----------------------------------------------------------------

vec4 Sampler2D::texel(int x, int y) const {
  // An empty texture has no edge to clamp to: width - 1 would be -1 and the index would fall
  // outside the vector.
  if (width <= 0 || height <= 0) return vec4(0.0f);
  x = std::min(std::max(x, 0), width - 1);
  y = std::min(std::max(y, 0), height - 1);
  return texels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

// Example for width 4: uv.x = 0.375 gives u = 1, so a = 0 and texel 1 comes back unblended. At
// uv.x = 0, u = -0.5 and the blend is between texels -1 and 0, which texel() clamps to the same
// one. floor is needed here because a plain cast would round -0.5 to 0.
vec4 texture(const Sampler2D& s, vec2 uv) {
  // Texel centres sit at (i + 0.5) / size; blend the four around uv.
  float u = uv.x * static_cast<float>(s.width) - 0.5f;
  float v = uv.y * static_cast<float>(s.height) - 0.5f;
  float fu = std::floor(u), fv = std::floor(v);
  int i = static_cast<int>(fu), j = static_cast<int>(fv);
  float a = u - fu, b = v - fv;
  vec4 bottom = mix(s.texel(i, j), s.texel(i + 1, j), a);
  vec4 top = mix(s.texel(i, j + 1), s.texel(i + 1, j + 1), a);
  return mix(bottom, top, b);
}

// Built on the first call and shared by all callers afterwards. Values set by one test stay in
// place for the next until they are overwritten.
Uniforms& uniforms() {
  static Uniforms u;
  return u;
}

// ---- guarded built-ins ---------------------------------------------------------

float fxPow(float x, float y) { return std::pow(std::max(x, 1e-30f), y); }
vec2 fxPow(vec2 x, vec2 y) {
  return zip(x, y, [](float a, float b) { return fxPow(a, b); });
}
vec3 fxPow(vec3 x, vec3 y) {
  return zip(x, y, [](float a, float b) { return fxPow(a, b); });
}
vec4 fxPow(vec4 x, vec4 y) {
  return zip(x, y, [](float a, float b) { return fxPow(a, b); });
}

// Negative input, such as a rounding error just below zero, gives 0 instead of NaN.
float fxSqrt(float x) { return std::sqrt(std::max(x, 0.0f)); }
vec2 fxSqrt(vec2 x) {
  return map(x, [](float a) { return fxSqrt(a); });
}
vec3 fxSqrt(vec3 x) {
  return map(x, [](float a) { return fxSqrt(a); });
}
vec4 fxSqrt(vec4 x) {
  return map(x, [](float a) { return fxSqrt(a); });
}

float fxLog(float x) { return std::log(std::max(x, 1e-30f)); }
vec3 fxLog(vec3 x) {
  return map(x, [](float a) { return fxLog(a); });
}
float fxLog2(float x) { return std::log2(std::max(x, 1e-30f)); }
vec3 fxLog2(vec3 x) {
  return map(x, [](float a) { return fxLog2(a); });
}

// GLSL leaves atan(0, 0) undefined, so the angle of a vector that is zero on both axes is fixed at
// 0.
float fxAtan(float y, float x) { return (std::fabs(x) < 1e-20f && std::fabs(y) < 1e-20f) ? 0.0f : std::atan2(y, x); }
float fxAtan(float yx) { return std::atan(yx); }

vec2 fxNormalize(vec2 v) {
  float l = length(v);
  return l > 1e-20f ? v / l : vec2(0.0f);
}
// A zero vector becomes +z, the normal of a flat surface facing the viewer, so lighting still gets
// a unit normal. The vec2 and vec4 forms return zero instead.
vec3 fxNormalize(vec3 v) {
  float l = length(v);
  return l > 1e-20f ? v / l : vec3(0.0f, 0.0f, 1.0f);
}
vec4 fxNormalize(vec4 v) {
  float l = length(v);
  return l > 1e-20f ? v / l : vec4(0.0f);
}

// Equal edges turn the ramp into a hard step at a instead of dividing by zero. Reversed edges give
// a falling ramp: a = 1, b = 0, x = 0.25 gives t = 0.75 and a result of 0.84375.
float fxSmoothstep(float a, float b, float x) {
  float d = b - a;
  float t = std::fabs(d) < 1e-20f ? step(a, x) : clamp((x - a) / d, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}
vec2 fxSmoothstep(float a, float b, vec2 x) {
  return map(x, [=](float p) { return fxSmoothstep(a, b, p); });
}
vec3 fxSmoothstep(float a, float b, vec3 x) {
  return map(x, [=](float p) { return fxSmoothstep(a, b, p); });
}
vec4 fxSmoothstep(float a, float b, vec4 x) {
  return map(x, [=](float p) { return fxSmoothstep(a, b, p); });
}
vec2 fxSmoothstep(vec2 a, vec2 b, vec2 x) { return {fxSmoothstep(a.x, b.x, x.x), fxSmoothstep(a.y, b.y, x.y)}; }
vec3 fxSmoothstep(vec3 a, vec3 b, vec3 x) {
  return {fxSmoothstep(a.x, b.x, x.x), fxSmoothstep(a.y, b.y, x.y), fxSmoothstep(a.z, b.z, x.z)};
}
vec4 fxSmoothstep(vec4 a, vec4 b, vec4 x) {
  return {fxSmoothstep(a.x, b.x, x.x), fxSmoothstep(a.y, b.y, x.y), fxSmoothstep(a.z, b.z, x.z),
          fxSmoothstep(a.w, b.w, x.w)};
}

// ---- fields --------------------------------------------------------------------

namespace {
vec2 clamp01(vec2 p) { return clamp(p, 0.0f, 1.0f); }
}  // namespace

vec4 motionAt(vec2 p) { return texture(uniforms().motionField, clamp01(p)); }
// Velocity and inertia share one texture: xy is read here, zw by inertiaD.
vec2 bodyVel(vec2 p) { return texture(uniforms().physField, clamp01(p)).xy(); }
vec2 inertiaD(vec2 p) { return texture(uniforms().physField, clamp01(p)).zw(); }

// ---- coordinates -----------------------------------------------------------------

float ASPECT() { return uniforms().resolution.x / std::max(uniforms().resolution.y, 1.0f); }
float PX() { return 1.0f / std::max(uniforms().resolution.y, 1.0f); }
vec2 toP(vec2 uv) { return {uv.x * ASPECT(), uv.y}; }
vec2 toUV(vec2 P) { return {P.x / ASPECT(), P.y}; }
// Counter-clockwise by a radians when y points up. It keeps lengths true only in a space with
// equal axes, so use it on P positions rather than uv.
mat2 rot2(float a) {
  float c = std::cos(a), s = std::sin(a);
  return mat2(c, s, -s, c);
}

// ---- hashes ------------------------------------------------------------------------

float hash11(float p) {
  p = fract(p * 0.1031f);
  p *= p + 33.33f;
  p *= p + p;
  return fract(p);
}

float hash21(vec2 p) {
  vec3 q = fract(vec3(p.x, p.y, p.x) * 0.1031f);
  q = q + dot(q, vec3(q.y, q.z, q.x) + 33.33f);
  return fract((q.x + q.y) * q.z);
}

vec2 hash22(vec2 p) {
  vec3 q = fract(vec3(p.x, p.y, p.x) * vec3(0.1031f, 0.1030f, 0.0973f));
  q = q + dot(q, vec3(q.y, q.z, q.x) + 33.33f);
  return fract(vec2(q.x + q.y, q.x + q.z) * vec2(q.z, q.y));
}

// The dot uses the order y, x, z where hash21 and hash22 use y, z, x. The difference is part of
// the result.
vec3 hash32(vec2 p) {
  vec3 q = fract(vec3(p.x, p.y, p.x) * vec3(0.1031f, 0.1030f, 0.0973f));
  q = q + dot(q, vec3(q.y, q.x, q.z) + 33.33f);
  return fract(vec3(q.x + q.y, q.x + q.z, q.y + q.z) * vec3(q.z, q.y, q.x));
}

// ---- noise ---------------------------------------------------------------------------

float vnoise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0f - 2.0f * f);
  float a = hash21(i);
  float b = hash21(i + vec2(1.0f, 0.0f));
  float c = hash21(i + vec2(0.0f, 1.0f));
  float d = hash21(i + vec2(1.0f, 1.0f));
  return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

namespace {
// Remainder after division by 289: 300 becomes 11. perm's inputs in snoise then stay at or below
// 577, and (577 * 34 + 1) * 577 is about 11.3 million, under 2^24, so floats hold the integers
// exactly.
vec3 mod289(vec3 x) { return x - floor(x / 289.0f) * 289.0f; }
vec4 mod289(vec4 x) { return x - floor(x / 289.0f) * 289.0f; }
vec4 perm(vec4 x) { return mod289((x * 34.0f + 1.0f) * x); }
}  // namespace

// Three-dimensional simplex noise: finds the tetrahedron around v, hashes a gradient for each of
// its four corners and sums their fading contributions. The result is signed, roughly -1..1.
float snoise(vec3 v) {
  const float Cx = 1.0f / 6.0f, Cy = 1.0f / 3.0f;

  // Skewing by a third of the coordinate sum maps the simplex grid onto unit cubes, so floor finds
  // the cell. The next line undoes the skew with a sixth of the sum, leaving x0 as the offset from
  // the first corner.
  vec3 i = floor(v + dot(v, vec3(Cy)));
  vec3 x0 = v - i + dot(i, vec3(Cx));

  // Ranks the components of x0 to pick the tetrahedron. For x0 = (0.5, 0.3, 0.1), g is (1, 1, 0)
  // and lzxy is (1, 0, 0), so i1 = (1, 0, 0) steps along the largest axis and i2 = (1, 1, 0) along
  // the two largest.
  vec3 g = step(vec3(x0.y, x0.z, x0.x), x0);
  vec3 l = 1.0f - g;
  vec3 lzxy(l.z, l.x, l.y);
  vec3 i1 = min(g, lzxy);
  vec3 i2 = max(g, lzxy);

  vec3 x1 = x0 - i1 + Cx;
  vec3 x2 = x0 - i2 + Cy;
  vec3 x3 = x0 - 0.5f;

  // Must come after x0 is computed, which needs the unreduced cell.
  i = mod289(i);
  vec4 p = perm(perm(perm(i.z + vec4(0.0f, i1.z, i2.z, 1.0f)) + i.y + vec4(0.0f, i1.y, i2.y, 1.0f)) + i.x +
                vec4(0.0f, i1.x, i2.x, 1.0f));

  const float n_ = 0.142857142857f;
  const vec3 ns = n_ * vec3(2.0f, 0.5f, 1.0f) - vec3(0.0f, 1.0f, 0.0f);

  // Reduces each hash modulo 49 and splits it into a column and row of a 7 x 7 grid. For p = 100,
  // j = 2, so xq = 0 and yq = 2.
  vec4 j = p - 49.0f * floor(p * ns.z * ns.z);
  vec4 xq = floor(j * ns.z);
  vec4 yq = floor(j - 7.0f * xq);
  vec4 x = xq * ns.x + ns.y;
  vec4 y = yq * ns.x + ns.y;
  vec4 h = 1.0f - abs(x) - abs(y);

  vec4 b0(x.x, x.y, y.x, y.y);
  vec4 b1(x.z, x.w, y.z, y.w);
  vec4 s0 = floor(b0) * 2.0f + 1.0f;
  vec4 s1 = floor(b1) * 2.0f + 1.0f;
  // Where h is not positive the point lies on the lower half of the octahedron, and a0 and a1 fold
  // it back. With x = -0.929 and y = -0.357, h is -0.286 and the fold gives 0.071 and 0.643, so
  // the absolute values again sum to 1.
  vec4 sh = -step(h, vec4(0.0f));

  vec4 a0 = vec4(b0.x, b0.z, b0.y, b0.w) + vec4(s0.x, s0.z, s0.y, s0.w) * vec4(sh.x, sh.x, sh.y, sh.y);
  vec4 a1 = vec4(b1.x, b1.z, b1.y, b1.w) + vec4(s1.x, s1.z, s1.y, s1.w) * vec4(sh.z, sh.z, sh.w, sh.w);

  vec3 g0(a0.x, a0.y, h.x), g1(a0.z, a0.w, h.y), g2(a1.x, a1.y, h.z), g3(a1.z, a1.w, h.w);
  // A linear estimate of 1 / sqrt(r) near r = 0.7, where it gives about 1.195; it brings the
  // gradients to nearly unit length.
  vec4 norm = 1.79284291400159f - 0.85373472095314f * vec4(dot(g0, g0), dot(g1, g1), dot(g2, g2), dot(g3, g3));
  g0 = g0 * norm.x;
  g1 = g1 * norm.y;
  g2 = g2 * norm.z;
  g3 = g3 * norm.w;

  // A corner's weight reaches zero at squared distance 0.6; without the max, the later even powers
  // would make far corners count again.
  vec4 m = max(0.6f - vec4(dot(x0, x0), dot(x1, x1), dot(x2, x2), dot(x3, x3)), 0.0f);
  m = m * m;
  return 42.0f * dot(m * m, vec4(dot(g0, x0), dot(g1, x1), dot(g2, x2), dot(g3, x3)));
}

// Rotation and offset between octaves keep their lattices from lining up. The divisor is the sum
// of the amplitudes, 0.5 + 0.25 + 0.125 + 0.0625 + 0.03125, and must change with the loop count.
float fbm2(vec2 p) {
  float sum = 0.0f, amp = 0.5f;
  mat2 r = rot2(0.5f);
  for (int k = 0; k < 5; ++k) {
    sum += amp * vnoise(p);
    p = (r * p) * 2.03f + 11.7f;
    amp *= 0.5f;
  }
  return sum / 0.96875f;
}

// snoise is signed, so the sum is divided by its total amplitude 0.9375 and then moved to centre
// on 0.5.
float fbm3(vec3 p) {
  float sum = 0.0f, amp = 0.5f;
  for (int k = 0; k < 4; ++k) {
    sum += amp * snoise(p);
    p = p * 2.02f + vec3(5.1f, 1.7f, 9.3f);
    amp *= 0.5f;
  }
  return 0.5f + 0.5f * sum / 0.9375f;
}

// ---- colour, input and mask ---------------------------------------------------------

float luma(vec3 c) { return dot(c, vec3(0.299f, 0.587f, 0.114f)); }

// Clamps before scaling, so p = 1 lands on maxUV, the end of the used part of the texture, and
// never beyond it.
vec4 srcPM(vec2 p) { return texture(uniforms().inputTexture, clamp01(p) * uniforms().maxUV); }

vec3 srcRGB(vec2 p) {
  vec4 c = srcPM(p);
  return c.w > 1e-4f ? c.rgb() / c.w : vec3(0.0f);
}

// Scope below 0.5 switches masking off and returns 1 everywhere. Otherwise source 1 keys on
// brightness and other values use alpha. With Luma_Key 0.12, luma 0.08 gives 0, 0.12 gives 0.5 and
// 0.16 gives 1.
float maskAt(vec2 p) {
  const Uniforms& u = uniforms();
  if (u.Scope < 0.5f) return 1.0f;
  vec4 c = srcPM(p);
  int m = static_cast<int>(u.Mask_Source + 0.5f);
  if (m == 1) {
    vec3 s = c.w > 1e-4f ? c.rgb() / c.w : vec3(0.0f);
    return fxSmoothstep(u.Luma_Key - 0.04f, u.Luma_Key + 0.04f, luma(s)) * (c.w >= 1e-4f ? 1.0f : 0.0f);
  }
  return c.w;
}

vec4 field(vec2 p) { return texture(uniforms().maskField, clamp01(p)); }

// ---- volume shading -------------------------------------------------------------------

namespace {
struct ReliefTaps {
  vec4 F;
  vec2 gB, gL, gM;
};

// Central differences two field texels to each side. They are raw differences, not divided by the
// distance as in fieldGrad, so the factors in the callers are tuned to this step. The w slope is
// dropped where field x is below 0.2.
ReliefTaps reliefGradients(vec2 uv) {
  vec2 e = 2.0f * uniforms().fieldTexel;
  ReliefTaps t;
  t.F = field(uv);
  vec4 fx1 = field(uv + vec2(e.x, 0.0f)), fx0 = field(uv - vec2(e.x, 0.0f));
  vec4 fy1 = field(uv + vec2(0.0f, e.y)), fy0 = field(uv - vec2(0.0f, e.y));
  auto height = [](vec4 f) { return 0.65f * f.z + 0.35f * f.y; };
  t.gB = vec2(height(fx1) - height(fx0), height(fy1) - height(fy0));
  t.gL = vec2(fx1.w - fx0.w, fy1.w - fy0.w) * step(0.2f, t.F.x);
  t.gM = vec2(fx1.x - fx0.x, fy1.x - fy0.x);
  return t;
}
}  // namespace

vec3 vol3D(vec3 col, vec2 uv, float amt) {
  if (amt <= 0.001f) return col;
  ReliefTaps t = reliefGradients(uv);
  vec3 N = fxNormalize(vec3(-(7.0f * t.gB + 1.2f * t.gM + 1.8f * t.gL), 1.0f));

  vec3 Ld = fxNormalize(vec3(-0.45f, 0.55f, 0.7f));
  vec3 H = fxNormalize(Ld + vec3(0.0f, 0.0f, 1.0f));
  // The light a flat surface receives. Dividing by flatD and subtracting flatS makes dif 1 and spc
  // 0 for N = (0, 0, 1), so flat areas keep their colour apart from ao.
  float flatD = 0.3f + Ld.z;
  float flatS = fxPow(H.z, 40.0f);

  float dif = (0.3f + clamp(dot(N, Ld), 0.0f, 1.0f)) / flatD;
  float rim = fxPow(1.0f - clamp(N.z, 0.0f, 1.0f), 1.6f);
  float spc = std::max(fxPow(clamp(dot(N, H), 0.0f, 1.0f), 40.0f) - flatS, 0.0f);
  // Darkens low field z: 0.55 at 0, rising to 1 from 0.6 upwards.
  float ao = t.F.z > 0.98f ? 1.0f : 0.55f + 0.45f * fxSmoothstep(0.0f, 0.6f, t.F.z);

  vec3 lit = col * dif * ao + (0.6f * col + 0.4f) * rim * 0.7f + spc * 0.55f;
  // Where field x and y are both 0 the weight is 0 and the colour is returned unlit.
  return mix(col, lit, amt * fxSmoothstep(0.02f, 0.25f, t.F.x + 0.5f * t.F.y));
}

vec4 vol3DPM(vec4 pm, vec2 uv, float amt) {
  vec3 c = pm.w > 1e-4f ? pm.rgb() / pm.w : vec3(0.0f);
  return vec4(vol3D(c, uv, amt) * pm.w, pm.w);
}

vec2 fieldGrad(vec2 p, int ch) {
  vec2 e = 1.5f * uniforms().fieldTexel;
  vec4 dx = field(p + vec2(e.x, 0.0f)) - field(p - vec2(e.x, 0.0f));
  vec4 dy = field(p + vec2(0.0f, e.y)) - field(p - vec2(0.0f, e.y));
  return vec2(dx[ch], dy[ch]) / (2.0f * e);
}

// Four evenly spaced stops. t = 0.5 scales to 1.5, halfway from b to c; t = 1 scales to 3 and
// yields exactly d.
vec3 grad4(float t, vec3 a, vec3 b, vec3 c, vec3 d) {
  t = clamp(t, 0.0f, 1.0f) * 3.0f;
  if (t < 1.0f) return mix(a, b, t);
  if (t < 2.0f) return mix(b, c, t - 1.0f);
  return mix(c, d, t - 2.0f);
}

vec3 hex(int h) {
  return vec3(static_cast<float>((h >> 16) & 255), static_cast<float>((h >> 8) & 255), static_cast<float>(h & 255)) /
         255.0f;
}

// ---- premultiplied output -------------------------------------------------------------

vec4 outPM(vec3 c, float a) {
  a = clamp(a, 0.0f, 1.0f);
  return vec4(clamp(c, 0.0f, 1.0f) * a, a);
}

// The finite test must come first, since clamp passes NaN on. Colour is then capped at alpha, as
// premultiplied output requires: (0.9, 0.2, 0.1, 0.5) becomes (0.5, 0.2, 0.1, 0.5).
vec4 safePM(vec4 c) {
  for (float v : {c.x, c.y, c.z, c.w})
    if (!std::isfinite(v)) return vec4(0.0f);
  c = clamp(c, 0.0f, 1.0f);
  return vec4(min(c.rgb(), c.w), c.w);
}

// Both inputs must be premultiplied. Alpha follows the same formula: 0.5 over 0.5 gives 0.75.
vec4 over(vec4 top, vec4 under) { return top + under * (1.0f - top.w); }

// ---- body physics in P space --------------------------------------------------------------

vec2 bodyVelP(vec2 p) {
  vec2 v = bodyVel(p) * 1.6f;
  return {v.x * ASPECT(), v.y};
}

vec2 inertiaP(vec2 p) {
  vec2 d = inertiaD(p);
  return vec2(d.x * ASPECT(), d.y) * uniforms().Inertia;
}

// ---- studio relief ---------------------------------------------------------------------------

vec4 rimTube3(vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpy) {
  if (width <= 0.001f) return vec4(0.0f);
  float hw = 0.05f + 0.14f * width;
  float cb = 0.5f + 0.2f * inset;
  vec2 pp = uv * vec2(ASPECT(), 1.0f);
  float nz = (fbm2(7.0f * pp + vec2(0.0f, 0.1f * uniforms().time)) - 0.5f) * lumpy * 1.2f;

  float b = field(uv).z;
  float w = 1.0f - std::fabs(b - cb) / hw + nz;
  if (w <= 0.0f) return vec4(0.0f);

  vec2 e = 1.5f * uniforms().fieldTexel;
  // Change in distance from the contour, not in z itself, so the normal tilts away from the tube's
  // middle on both sides.
  float wx = std::fabs(field(uv + vec2(e.x, 0.0f)).z - cb) - std::fabs(field(uv - vec2(e.x, 0.0f)).z - cb);
  float wy = std::fabs(field(uv + vec2(0.0f, e.y)).z - cb) - std::fabs(field(uv - vec2(0.0f, e.y)).z - cb);
  float prof = fxSqrt(clamp(w, 0.0f, 1.0f));
  vec3 N = fxNormalize(vec3(vec2(wx, wy) / hw * 5.0f / std::max(prof, 0.2f) + vec2(nz) * 0.6f, 1.0f));

  vec3 Ld = fxNormalize(vec3(-0.4f, 0.6f, 0.7f));
  float df = std::max(dot(N, Ld), 0.0f);
  float sp = fxPow(std::max(dot(reflect(-Ld, N), vec3(0.0f, 0.0f, 1.0f)), 0.0f), 20.0f + 60.0f * gloss);
  float fr = (1.0f - N.z) * (1.0f - N.z);

  vec3 col = mix(c0, c1, df) * (0.45f + 0.7f * df) + hi * sp * (0.4f + gloss) + c1 * fr * 0.35f;
  float al = fxSmoothstep(0.0f, 0.15f, w);
  return vec4(col * al, al);
}

vec4 make3DPM(vec4 fx, vec2 uv, float relief, float edge, float shadow) {
  if (std::max(relief, std::max(edge, shadow)) <= 0.001f) return fx;
  ReliefTaps t = reliefGradients(uv);
  vec3 N = fxNormalize(vec3(-(7.5f * t.gB + 2.2f * t.gL) * relief, 1.0f));

  vec3 c = fx.w > 1e-4f ? fx.rgb() / fx.w : vec3(0.0f);
  float cm = std::max(c.x, std::max(c.y, c.z));
  // Scales the brightest channel to 1 to keep the hue alone; near-black falls back to white.
  vec3 hueC = cm > 1e-3f ? c / cm : vec3(1.0f);

  vec2 bv = bodyVel(uv) * 1.6f;
  // The key light leans against the body velocity, so highlights shift as the body moves.
  vec3 Lk = fxNormalize(vec3(-0.45f - 0.5f * bv.x, 0.62f - 0.5f * bv.y, 0.62f));
  vec3 Lr = fxNormalize(vec3(0.75f, 0.25f, -0.35f));
  vec3 Lf = fxNormalize(vec3(0.5f, -0.3f, 0.8f));
  vec3 V(0.0f, 0.0f, 1.0f);

  float dk = std::max(dot(N, Lk), 0.0f);
  float df = std::max(dot(N, Lf), 0.0f);
  // Wraps the rear light round the form: it fades out at a dot product of -0.55 instead of 0.
  float wrapR = clamp((dot(N, Lr) + 0.55f) / 1.55f, 0.0f, 1.0f);
  float fres = fxPow(1.0f - std::max(N.z, 0.0f), 2.5f);
  float hk = std::max(dot(N, fxNormalize(Lk + V)), 0.0f);
  float coat = fxPow(hk, 110.0f);
  float broad = fxPow(hk, 14.0f);
  float ao = mix(0.55f, 1.0f, fxSmoothstep(0.45f, 0.92f, t.F.z));

  vec3 lit = c * (vec3(1.0f, 0.96f, 0.9f) * dk + vec3(0.75f, 0.85f, 1.0f) * df * 0.28f + 0.4f) * ao +
             vec3(1.0f, 0.97f, 0.92f) * (0.95f * coat + 0.18f * broad) +
             mix(vec3(0.65f, 0.8f, 1.0f), hueC, 0.65f) * fres * wrapR * 0.9f;
  // Compresses highlights below 1, for example 1 to about 0.817. The mix by 1.18 then raises
  // saturation by going past lit, away from its grey.
  lit = 1.0f - exp(-1.7f * lit);
  lit = mix(vec3(luma(lit)), lit, 1.18f);
  vec4 r(mix(c, lit, clamp(1.1f * relief, 0.0f, 1.0f)) * fx.w, fx.w);

  vec2 g = fieldGrad(uv, 2);
  // Steps uphill in field z, so the tint is taken from inside the shape and not from its border.
  // Nearly flat spots have no usable direction and stay put.
  vec2 inw = length(g) > 1e-3f ? fxNormalize(g) * 0.015f : vec2(0.0f);
  vec4 s4 = srcPM(uv + inw);
  vec3 tint = fx.w > 0.25f ? c : (s4.w > 1e-3f ? s4.rgb() / s4.w : vec3(0.6f));
  vec4 rim = rimTube3(uv, edge, tint * 0.3f, tint * 1.15f + 0.05f, vec3(1.0f), 0.9f, 0.35f, 0.55f);
  vec4 res = over(rim, r);

  // Looks up and to the left, so the shadow falls down and to the right, away from the key light.
  // A wide and a tight lookup add up to at most 0.9 before shadow scales them.
  float sh = fxSmoothstep(0.05f, 0.55f, field(uv - vec2(0.02f, -0.032f)).z) * 0.55f +
             fxSmoothstep(0.3f, 0.6f, field(uv - vec2(0.004f, -0.006f)).z) * 0.35f;
  return over(res, vec4(0.0f, 0.0f, 0.0f, clamp(sh * shadow, 0.0f, 0.9f) * (1.0f - res.w)));
}

// hud is premultiplied while col is straight, hence the division by the new alpha. alpha is
// assigned last because the colour line still needs its old value. At almost zero coverage col is
// left as it was.
void hudOver(vec3& col, float& alpha, vec4 hud) {
  float na = hud.w + alpha * (1.0f - hud.w);
  if (na > 1e-4f) col = (hud.rgb() + col * alpha * (1.0f - hud.w)) / na;
  alpha = na;
}

}  // namespace ref
