/*
 * Computes the effect's colour for one position: the picture is cut into square cells, each lit by
 * the source brightness at its centre, drifting noise and a stepped flicker, then coloured through
 * a fire ramp. Dark grid lines and two layers of moving sparks go on top, and finish() adds relief
 * and blends with the source. torvanePixel turns a pixel index into the coordinate torvaneMain
 * expects. Settings come from the shared uniforms() and torvaneParams() records, which must be set
 * before the call.
 */
#include "tests/reference/torvane_reference.h"

#include <algorithm>
#include <cmath>

namespace ref {

// One shared record, as with uniforms(): changes last until they are overwritten.
TorvaneParams& torvaneParams() {
  static TorvaneParams p;
  return p;
}

// ---- VISK helpers -----------------------------------------------------------------

vec3 S(vec2 p) { return srcRGB(p); }

float LU(vec2 p) { return luma(srcRGB(p)); }

// Counts steps at r per second, so a hash seeded with it holds still between steps instead of
// changing each frame.
float tick(float r) { return std::floor(uniforms().time * r); }

float grain(vec2 fragCoord, float amt) {
  return (hash21(fragCoord + fract(uniforms().time * 13.7f) * 97.0f) - 0.5f) * amt;
}

// The two mixes sort the channels without branches, leaving the largest in q.x. e keeps grey and
// black from dividing by zero; both get saturation 0.
vec3 rgb2hsv(vec3 c) {
  const vec4 K(0.0f, -1.0f / 3.0f, 2.0f / 3.0f, -1.0f);
  vec4 p = mix(vec4(c.z, c.y, K.w, K.z), vec4(c.y, c.z, K.x, K.y), step(c.z, c.y));
  vec4 q = mix(vec4(p.x, p.y, p.w, c.x), vec4(c.x, p.y, p.z, p.x), step(p.x, c.x));
  float d = q.x - std::min(q.w, q.y);
  float e = 1e-10f;
  return {std::fabs(q.z + (q.w - q.y) / (6.0f * d + e)), d / (q.x + e), q.x};
}

// For hue 1/3, p is (1, 3, 1), so p - 1 clamps to (0, 1, 0), pure green. Saturation then blends
// from white and value scales the result.
vec3 hsv2rgb(vec3 c) {
  vec3 p = abs(fract(vec3(c.x) + vec3(0.0f, 2.0f / 3.0f, 1.0f / 3.0f)) * 6.0f - 3.0f);
  return c.z * mix(vec3(1.0f), clamp(p - 1.0f, 0.0f, 1.0f), c.y);
}

vec3 hueRGB(float h, float sat) { return hsv2rgb(vec3(fract(h), sat, 1.0f)); }

float contrastF(float v, float c) { return clamp((v - 0.5f) * (1.0f + 2.0f * c) + 0.5f, 0.0f, 1.0f); }

// Sobel filter on brightness with taps r pixels apart. It is not normalised: a clean vertical edge
// from 0 to 1 gives 4.
float edgeMag(vec2 uv, float r) {
  vec2 o = vec2(r) / uniforms().resolution;
  float tl = LU(uv + vec2(-o.x, o.y));
  float tc = LU(uv + vec2(0.0f, o.y));
  float tr = LU(uv + vec2(o.x, o.y));
  float ml = LU(uv + vec2(-o.x, 0.0f));
  float mr = LU(uv + vec2(o.x, 0.0f));
  float bl = LU(uv + vec2(-o.x, -o.y));
  float bc = LU(uv + vec2(0.0f, -o.y));
  float br = LU(uv + vec2(o.x, -o.y));
  float gx = (tr + 2.0f * mr + br) - (tl + 2.0f * ml + bl);
  float gy = (tl + 2.0f * tc + tr) - (bl + 2.0f * bc + br);
  return length(vec2(gx, gy));
}

// Eight directions with taps at r and r / 2 pixels. The weights total 2 + 8 * (1 + 1.5) = 22, the
// divisor; change them together.
vec3 blurR(vec2 uv, float r) {
  vec2 px = vec2(1.0f) / uniforms().resolution;
  vec3 sum = S(uv) * 2.0f;
  for (int i = 0; i < 8; ++i) {
    float ang = static_cast<float>(i) * 0.785398f + 0.39f;
    vec2 d = vec2(std::cos(ang), std::sin(ang)) * px;
    sum = sum + S(uv + d * r) + S(uv + d * (r * 0.5f)) * 1.5f;
  }
  return sum / 22.0f;
}

// Distances to the nearest and second nearest of the nine hashed points around q. The old d1 must
// move to d2 before it is replaced. The two are equal on a border between points.
vec2 vor(vec2 q) {
  vec2 i = floor(q);
  float d1 = 9.0f, d2 = 9.0f;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x) {
      vec2 cell = i + vec2(static_cast<float>(x), static_cast<float>(y));
      float d = length(q - (cell + hash22(cell)));
      if (d < d1) {
        d2 = d1;
        d1 = d;
      } else if (d < d2) {
        d2 = d;
      }
    }
  return {d1, d2};
}

// Blends straight colour and alpha separately and premultiplies last. Mix 0 gives the source back
// and Mix 1 the full effect.
vec4 finish(vec3 col, float alpha, vec2 uv) {
  const TorvaneParams& prm = torvaneParams();
  vec4 o = srcPM(uv);
  vec3 orig = o.w > 1e-4f ? o.rgb() / o.w : vec3(0.0f);
  vec3 c = mix(orig, clamp(vol3D(clamp(col, 0.0f, 1.0f), uv, prm.Volume_3D), 0.0f, 1.0f), prm.Mix);
  float a = mix(o.w, clamp(alpha, 0.0f, 1.0f), prm.Mix);
  return safePM(vec4(c * a, a));
}

// ---- ramps ------------------------------------------------------------------------

const vec3 TRVN[16] = {
    {0.107f, 0.077f, 0.076f}, {0.151f, 0.105f, 0.096f}, {0.206f, 0.117f, 0.105f}, {0.322f, 0.141f, 0.125f},
    {0.415f, 0.173f, 0.156f}, {0.586f, 0.189f, 0.108f}, {0.694f, 0.241f, 0.100f}, {0.728f, 0.309f, 0.132f},
    {0.748f, 0.380f, 0.192f}, {0.777f, 0.464f, 0.221f}, {0.807f, 0.559f, 0.290f}, {0.837f, 0.642f, 0.360f},
    {0.868f, 0.714f, 0.421f}, {0.886f, 0.767f, 0.483f}, {0.895f, 0.802f, 0.557f}, {0.932f, 0.835f, 0.608f}};

// Four stops per palette, dark to light; framp starts palette p at index 4 * p.
const int FPAL[16] = {0x2a0500, 0xb02a00, 0xff7a10, 0xffe0a0,   // Solar
                      0x14002a, 0x6a10c0, 0xff40d0, 0xffd8ff,   // Plasma
                      0x001428, 0x0a4ab0, 0x40c0ff, 0xe8faff,   // Ice
                      0x061a00, 0x2a8a00, 0x9aff20, 0xf4ffd0};  // Toxic

// Sixteen entries make 15 segments. Capping i at 14 keeps k + 1 inside the table: x = 1 gives i =
// 14 and a fraction of 1, which is the last entry.
vec3 TRVN_at(float x) {
  x = clamp(x, 0.0f, 1.0f) * 15.0f;
  float i = std::min(std::floor(x), 14.0f);
  int k = static_cast<int>(i);
  return mix(TRVN[k], TRVN[k + 1], x - i);
}

vec3 framp(int p, float x) {
  int g = 4 * std::min(std::max(p, 0), 3);
  return grad4(x, hex(FPAL[g]), hex(FPAL[g + 1]), hex(FPAL[g + 2]), hex(FPAL[g + 3]));
}

vec3 pfire(int p, float x) { return p == 0 ? TRVN_at(x) : framp(p, x); }

// ---- the effect's main ------------------------------------------------------------

// Whether a position p (in pixels along one axis) lies in the dark line at
// the lower edge of its cell, the cell `pitch` pixels wide. At a whole pitch
// the line is the band of the first 8 % of the cell. At any other pitch each
// cell starts at the first pixel whose centre lies in it and its line covers
// round(0.08 pitch) pixels from there, halves rounded down. Worked in double:
// the shader's float arithmetic must agree wherever no position sits within
// rounding of a line's or a cell's edge.
bool gapPixel(float p, float pitch) {
  // Written as a negation so that a NaN pitch is turned away along with zero and negative ones.
  if (!(pitch > 0.0f)) return false;
  double pd = double(pitch);
  const bool whole = std::fabs(pd - std::round(pd)) < 1e-3 && std::round(pd) >= 1.0;
  if (whole) pd = std::round(pd);
  const double width = whole ? 0.08 * pd : std::ceil(0.08 * pd - 0.5);
  const double cell = std::floor(double(p) / pd);
  // A cell's first pixel can begin just before the cell's true edge, so the next cell is tested
  // too. With pitch 20.4, p = 20.2 is still in cell 0, but cell 1's line starts at 20 and covers
  // it.
  for (double k : {cell, cell + 1.0}) {
    const double fromEdge = double(p) - std::ceil(k * pd - 0.5);
    if (fromEdge >= 0.0 && fromEdge < width) return true;
  }
  return false;
}

vec4 torvaneMain(vec2 i_uv, TorvaneTrace* trace) {
  const Uniforms& u = uniforms();
  const TorvaneParams& prm = torvaneParams();
  const float time = u.time;

  // SETUP (only uv and P are used by this effect).
  vec2 uv = i_uv / u.maxUV;
  vec2 P = toP(uv);

  int pal = static_cast<int>(prm.Palette + 0.5f);
  // Maps the Palette setting to a ramp: 0, 1, 2 become 0, 2, 3 and other values become 1. Ramp 0
  // is the TRVN table.
  int fp = pal == 0 ? 0 : (pal == 1 ? 2 : (pal == 2 ? 3 : 1));

  // Block is in pixels of a 1080-line picture, so cells keep their share of the height at other
  // sizes: 24 at 360 lines gives 8 pixels.
  float cs = prm.Block / 1080.0f;
  vec2 cid = floor(P / cs);
  vec2 c = (cid + 0.5f) * cs;
  float t = time * prm.Speed;

  float Lc = LU(toUV(c));
  // Subtracting time from y makes the noise pattern rise. Sampling at c gives the whole cell one
  // value.
  float n = fbm3(vec3(c * 6.0f - vec2(0.0f, 1.2f * t), 0.4f * t));
  // The flicker factor runs from 0.85 to 1.15 and changes 14 times a second. f may reach 1.2,
  // although the ramp clamps it to 1.
  float f = clamp(Lc * prm.Intensity * (0.55f + 0.9f * n) * (0.85f + 0.3f * hash21(cid + tick(14.0f))), 0.0f, 1.2f);

  const float lines = std::max(u.resolution.y, 1.0f);
  float gap = (gapPixel(P.x * lines, cs * lines) || gapPixel(P.y * lines, cs * lines)) ? 0.0f : 1.0f;

  vec3 col = pfire(fp, f) * gap;
  float aa = srcPM(toUV(c)).w;
  if (trace) {
    trace->cid = cid;
    trace->ramp = fp;
    trace->f = f;
    trace->gap = gap;
    trace->cellColour = col;
    trace->cellAlpha = aa;
    // Starting values for the max and min gathered in the spark loop.
    trace->spark = 0.0f;
    trace->sparkReach = 1e9f;
  }

  for (int layer = 0; layer < 2; ++layer) {
    float lf = static_cast<float>(layer);
    float scs = layer == 0 ? 0.05f : 0.035f;
    vec2 vel = vec2(0.015f, 0.09f + 0.04f * lf) * std::max(prm.Speed, 0.05f);
    vec2 Qp = P - vel * time;
    vec2 sid = floor(Qp / scs);
    vec3 dh = hash32(sid + 7.0f * lf + 3.0f);
    // The spark's cell is found in the moving grid, then the motion is added back so the spark
    // travels with it. The jitter keeps it 0.3 to 0.7 across its cell, and its corners reach about
    // 0.17 of a cell, so checking one cell is enough.
    vec2 cur = (sid + 0.3f + 0.4f * dh.xy()) * scs + vel * time;
    // Three gates: a share of cells set by Sparks (0.5 lights about 30 %), source brightness of at
    // least 0.35 under the spark, and a twinkle with its own phase.
    float on = (dh.z <= 0.6f * prm.Sparks ? 1.0f : 0.0f) * (LU(toUV(cur)) >= 0.35f ? 1.0f : 0.0f) *
               (0.5f + 0.5f * std::sin(6.0f * time + 30.0f * dh.x));

    vec2 d = abs(rot2(0.785f) * (P - cur));
    float sz = 0.12f * scs;
    // Two thin bars in the rotated frame form an X. They overlap in the middle, where xg is 2,
    // hence the clamp below.
    float xg = ((d.x <= 0.18f * sz ? 1.0f : 0.0f) + (d.y <= 0.18f * sz ? 1.0f : 0.0f)) *
               (std::max(d.x, d.y) <= sz ? 1.0f : 0.0f);
    float k = clamp(xg, 0.0f, 1.0f) * on;
    col = mix(col, vec3(1.0f, 0.85f, 0.4f), k);
    // Raises alpha so that sparks also show where the source is transparent.
    aa = std::max(aa, k);
    if (trace) {
      trace->spark = std::max(trace->spark, k);
      trace->sparkReach = std::min(trace->sparkReach, std::max(d.x, d.y) / sz);
    }
  }

  return finish(col, aa, uv);
}

// y counts from the bottom row, as uv does. For a width of 640, x = 0 maps to 0.5 / 640. trace may
// be null.
vec4 torvanePixel(int x, int y, TorvaneTrace* trace) {
  const Uniforms& u = uniforms();
  // The quad's vUV runs 0..1 over the viewport; the vertex stage scales it by
  // maxUV and the rasteriser interpolates it to the pixel's centre.
  vec2 centre((static_cast<float>(x) + 0.5f) / u.resolution.x, (static_cast<float>(y) + 0.5f) / u.resolution.y);
  return torvaneMain(centre * u.maxUV, trace);
}

}  // namespace ref
