/*
 * Advances one debris piece by a time step and computes the colour of one output pixel covered by
 * up to 96 pieces, without changing its inputs. Both functions read the same four vec4s per piece:
 * position and velocity; life, gravity, angle and spin; size, phase and life scale; depth and
 * tilt. The step works in picture coordinates, y up, and converts x by the aspect where directions
 * or lengths matter. The composite projects each piece by its depth, shapes and lights it, then
 * sorts it in front of or behind the picture. A life of 0 written by the step makes the composite
 * skip the piece.
 */
#include "tests/debris/debris_reference.h"

#include <cmath>

namespace debrisref {

using namespace ref;

// Repeatable hash from 0 up to 1. The order of the arguments matters, so h21(fi, seed) and
// h21(seed, fi + 5) serve as two separate random values.
float h21(float a, float b) {
  vec2 p = fract(vec2(a, b) * vec2(123.34f, 456.21f));
  p = p + dot(p, p + 45.32f);
  return fract(p.x * p.y);
}

namespace {

constexpr float kStep = 0.004f;

// Central differences of the large blur, not divided by the distance between samples: only the
// direction is usable. It points towards higher mask values, into the body.
vec2 largeBlurGradient(const Image& mask, vec2 q) {
  return {mask.sample(q + vec2(kStep, 0.0f)).z - mask.sample(q - vec2(kStep, 0.0f)).z,
          mask.sample(q + vec2(0.0f, kStep)).z - mask.sample(q - vec2(0.0f, kStep)).z};
}

}  // namespace

Piece stepLivePiece(const Piece& p, int i, const StepInputs& in) {
  const DebrisMaterial& m = in.material;
  const float fi = float(i), dt = in.dt, aspect = in.aspect;
  // A product of 0 switches off every contact: body, ground and side walls.
  const float mCollide = in.collide * m.mCollide;
  vec2 pos = p[0].xy(), vel = p[0].zw();
  float life = p[1].x, grav = p[1].y, ang = p[1].z, spin = p[1].w;
  const float size = p[2].x, phase = p[2].y;
  float z = p[3].x, vz = p[3].y, tilt = p[3].z, tiltV = p[3].w;
  // A scale of 0.1 or less counts as 1, which also keeps the life division below away from zero.
  const float lifeS = p[2].w > 0.1f ? p[2].w : 1.0f;

  // Drag and gravity solved over dt: terminal velocity g, decay k.
  const float sizeMid = (m.mSizeMin + m.mSizeMax) * 0.5f;
  // Larger pieces keep their speed longer. At twice the middle size tau is 2 * mTau; at five times
  // it is held at 2.8 * mTau.
  const float tau = m.mTau * clamp(size / std::max(sizeMid, 1e-4f), 0.35f, 2.8f);
  const float k = std::exp(-dt / tau);
  const vec2 g(0.0f, -grav * tau);
  const vec2 u = vel;
  vel = g + (u - g) * k;
  // A random kick of up to 2 * mTurb * sqrt(dt) vertically. The square root keeps the spread of
  // the accumulated kicks independent of the frame rate, provided the seed changes between steps.
  vel = vel + vec2(h21(fi, in.seed) - 0.5f, h21(in.seed, fi + 5.0f) - 0.5f) * m.mTurb * vec2(1.0f / aspect, 1.0f) *
                  std::sqrt(dt) * 4.0f;
  // The exact integral of the decaying velocity. It uses u, the speed before the kick, so the kick
  // moves the piece only from the next step on.
  pos = pos + g * dt + (u - g) * tau * (1.0f - k);

  const float age = (1.0f - life) * m.mLife;
  // Very young pieces pass through the body they start in, and so do pieces well in front of or
  // behind its plane. Either image may be null, which skips this contact.
  if (mCollide > 0.0f && age > 0.08f && std::fabs(z) < 0.28f && in.mask && in.phys) {
    const vec4 F = in.mask->sample(pos);
    if (F.x > 0.5f) {
      const vec2 gn = largeBlurGradient(*in.mask, pos);
      // A slope per unit of picture width becomes a slope per unit of height by dividing by the
      // aspect, while velocities below are multiplied by it. Mixing the two up would tilt the
      // normal.
      const vec2 gP(gn.x / aspect, gn.y);
      if (length(gP) > 1e-6f) {
        const vec2 n = -gP / length(gP);
        vec2 vP(vel.x * aspect, vel.y);
        vec2 bP = in.phys->sample(pos).xy() * 1.6f;
        bP.x *= aspect;
        vec2 vr = vP - bP;
        const float vn = dot(vr, n);
        // Only a piece approaching the surface, relative to the moving body, bounces. With vn =
        // -0.4 and r = 0.5 it leaves at 0.2 along n.
        if (vn < 0.0f) {
          const vec2 vt = vr - n * vn;
          const float r = m.mRest * mCollide, fr = m.mFric * mCollide;
          vr = n * (-r * vn) + vt * (1.0f - fr);
          spin += (vt.x * n.y - vt.y * n.x) * 40.0f * fr;
          tiltV += std::fabs(vn) * 6.0f * fr;
          vP = bP + vr;
          vel = vec2(vP.x / aspect, vP.y);
        }
        // The push outwards also applies to a piece already leaving. A small blur of 0.9 gives
        // 0.012 + 0.004 = 0.016, scaled by mCollide.
        const float pen = std::max((F.y - 0.5f) * 0.03f, 0.0f) + 0.004f;
        pos = pos + vec2(n.x / aspect, n.y) * pen * mCollide;
      }
    }
  }

  if (in.ground > 0.5f && mCollide > 0.0f && grav > 0.05f) {
    const float fy = 0.03f + size * 0.5f;
    if (pos.y < fy) {
      pos.y = fy;
      if (vel.y < 0.0f) {
        vel.y = -vel.y * m.mRest;
        // Small rebounds are dropped so a piece can settle: landing at 0.1 with mRest 0.5 would
        // give 0.05, which becomes 0.
        if (vel.y < 0.06f) vel.y = 0.0f;
        vel.x *= 1.0f - m.mFric * 0.7f;
        spin *= 0.4f;
        tiltV *= 0.3f;
      }
      vel.x *= std::exp(-dt * 6.0f * m.mFric);
      // Moves a quarter of the way to the nearest half turn per step, whatever dt is. A tilt of
      // 2.0 heads for 3.14 and becomes about 2.29.
      tilt = mix(tilt, std::floor(tilt / 3.14159f + 0.5f) * 3.14159f, 0.25f);
    }
  }
  if (mCollide > 0.0f) {
    // Testing the direction too keeps a piece that is already coming back from being reversed
    // again.
    if (pos.x < 0.0f && vel.x < 0.0f) {
      pos.x = 0.0f;
      vel.x = -vel.x * m.mRest;
    }
    if (pos.x > 1.0f && vel.x > 0.0f) {
      pos.x = 1.0f;
      vel.x = -vel.x * m.mRest;
    }
  }
  vz *= k;
  // The lower limit keeps kCamera + z at 0.9 or more, so the composite's magnification stays below
  // about 2.3.
  z = clamp(z + vz * dt, -1.1f, 3.0f);
  ang += spin * dt;
  spin *= std::exp(-dt / 1.5f);
  tilt += tiltV * dt;
  tiltV *= std::exp(-dt / 2.0f);
  life -= dt / (m.mLife * lifeS);
  // Leaving the picture's surroundings ends the piece at once. The top margin is wider, so pieces
  // thrown upwards can fall back in.
  if (pos.x < -0.2f || pos.x > 1.2f || pos.y < -0.2f || pos.y > 1.35f) life = 0.0f;

  return {vec4(pos, vel.x, vel.y), vec4(std::max(life, 0.0f), grav, ang, spin), vec4(size, phase, 0.0f, lifeS),
          vec4(z, vz, tilt, tiltV)};
}

namespace {

constexpr float kCamera = 2.0f;
const vec3 kKey(-0.4472f, 0.6202f, 0.6202f);
const vec3 kView(0.0f, 0.0f, 1.0f);

// Undoes premultiplied alpha, with d as the colour where coverage is too small to divide by.
vec3 unpm(vec4 c, vec3 d) { return c.w > 1e-3f ? c.rgb() / c.w : d; }
// GLSL leaves atan undefined at the origin; here it is 0.
float satan(float y, float x) { return std::fabs(x) + std::fabs(y) < 1e-20f ? 0.0f : std::atan2(y, x); }
vec3 normalise(vec3 v) { return v / length(v); }
float maxOf(vec3 v) { return std::max(v.x, std::max(v.y, v.z)); }
// Takes the sign of y, unlike std::fmod: glslMod(-1, 3) is 2, not -1.
float glslMod(float x, float y) { return x - y * std::floor(x / y); }

}  // namespace

// Picture, atlas and state must all be set, as they are read without a null test. Colours are
// accumulated premultiplied, in height units for distances.
vec4 compositeAt(vec2 uv, const CompositeInputs& in) {
  const DebrisMaterial& mat = in.material;
  const Image& pic = *in.picture;
  const auto& st = *in.state;
  const float aspect = in.aspect;
  const int shape = mat.mShape;
  const vec4 f = pic.sample(uv);
  const vec2 P(uv.x * aspect, uv.y), C(aspect * 0.5f, 0.5f);
  vec4 front(0.0f), back(0.0f);
  float floorShadow = 0.0f;
  vec3 glowF(0.0f), glowB(0.0f);
  const bool shiny = shape == 1 || shape == 3 || shape == 8;
  auto atlasAt = [&](vec2 tile, vec2 q) { return in.atlas->sample((tile + q) / vec2(12.0f, 8.0f)); };

  for (int i = 0; i < 96; ++i) {
    const vec4 s0 = st[0].at(i, 0), s1 = st[1].at(i, 0), s2 = st[2].at(i, 0), s3 = st[3].at(i, 0);
    const float z = s3.x;
    // A depth of 0 leaves size and position alone; z = 2 gives 2 / 4 = 0.5, halving the size and
    // the distance from the centre.
    const float persp = kCamera / std::max(kCamera + z, 0.35f);
    const vec2 cp = C + (vec2(s0.x * aspect, s0.y) - C) * persp;
    const vec2 vP = vec2(s0.z * aspect, s0.w) * persp;
    const float spd = length(vP);
    const float sz0 = s2.x * persp;
    const float ext = sz0 * (1.0f + mat.mStretch * spd * 8.0f) * (1.0f + mat.mExpand) * 1.7f + mat.mFlutA * 0.2f +
                      spd * in.lastDt * 1.5f;
    const vec2 dp0 = P - cp;
    const float hgt = s0.y - 0.03f;
    // The shadow comes before the distance test because it can reach pixels the piece itself does
    // not. Scaling y by 5 flattens it, and taking the maximum stops overlapping shadows adding up.
    if (hgt < 0.2f && uv.y < 0.08f) {
      const vec2 sp(P.x - cp.x, (P.y - 0.03f) * 5.0f);
      floorShadow = std::max(floorShadow, std::exp(-dot(sp, sp) / std::max(sz0 * sz0 * 2.0f, 1e-6f)) *
                                              std::exp(-std::max(hgt, 0.0f) * 12.0f) * (s1.x >= 0.001f ? 1.0f : 0.0f) *
                                              0.5f);
    }
    const float life = s1.x;
    if (dot(dp0, dp0) > ext * ext || life <= 0.0f) continue;

    const float fi = float(i);
    const float age = (1.0f - life) * mat.mLife, ph = s2.y;
    const float endB = 1.0f - smoothstep(0.0f, 0.5f, life);
    const float sz = sz0 * (1.0f + mat.mExpand * (1.0f - life)) * (1.0f + 0.35f * endB);
    const vec2 fl = vec2(mat.mFlutA / std::max(mat.mFlutW, 1e-3f) * std::sin(mat.mFlutW * age + ph), 0.0f) * persp;
    vec2 dp = dp0 - fl;
    const float blurLen = spd * in.lastDt * 0.5f / std::max(sz, 1e-4f);
    // Divides the distance along the travel by 1 + blurLen, so a blurLen of 1 doubles the drawn
    // length. Shapes 3 and 6 apply blurLen to their own length instead.
    if (spd > 1e-4f && shape != 3 && shape != 6) {
      const vec2 e = vP / spd;
      dp = dp - e * dot(dp, e) * (1.0f - 1.0f / (1.0f + blurLen));
    }
    if (mat.mQuant > 0.5f) {
      const float q = std::max(sz, 0.004f);
      // Snaps the centre to the middle of a grid cell, replacing the flutter and blur offsets:
      // 0.013 on a 0.01 grid becomes 0.015.
      dp = P - (floor(cp / q) + 0.5f) * q;
    }
    const float ang = s1.z + (mat.mFlutW > 0.0f ? 0.7f * std::sin(mat.mFlutW * age + ph * 1.3f) : 0.0f);
    const float tilt = s3.z + (mat.mFlutW > 0.0f ? 0.9f * std::sin(mat.mFlutW * 0.7f * age + ph) : 0.0f);
    const float ct = std::cos(tilt);
    // The lower limit keeps an edge-on piece visible and the division by fore finite.
    const float fore = std::max(std::fabs(ct), shape == 2 ? 0.38f : 0.2f);
    const float ca = std::cos(ang), sa = std::sin(ang);
    const vec2 l = vec2(ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y) / sz;
    const vec2 lf(l.x / fore, l.y);
    vec3 n = normalise(vec3(ca * std::sin(tilt), sa * std::sin(tilt), ct));
    float dif = std::fabs(dot(n, kKey));
    float backside = ct < 0.0f ? 0.62f : 1.0f;
    const vec2 ox(0.05f / aspect, 0.0f), oy(0.0f, 0.05f);
    const vec4 envS = pic.sample(uv + ox) + pic.sample(uv - ox) + pic.sample(uv + oy) + pic.sample(uv - oy);
    const vec3 env = unpm(envS * 0.25f, vec3(0.0f)) * std::min(envS.w * 0.25f + 0.15f, 1.0f);

    const vec2 tile(float(i % 12), float(i / 12));
    // Staying inside the tile keeps a linear filter from picking up the neighbouring piece's tile.
    const vec2 tuv = clamp(lf * 0.5f + 0.5f, 0.02f, 0.98f);
    float m = 0.0f, emissive = 0.0f, thick = 0.0f;
    vec4 c(0.0f);
    switch (shape) {
      case 0: {
        const float th = satan(lf.y, lf.x);
        const float rr = 0.72f + 0.14f * std::sin(th * 3.0f + ph) + 0.08f * std::sin(th * 5.0f + ph * 1.7f);
        const float r = length(lf);
        m = 1.0f - smoothstep(rr - 0.06f, rr, r);
        thick = smoothstep(rr - 0.12f - (1.0f - fore) * 0.25f, rr - 0.04f, r) * 0.35f;
        c = atlasAt(tile, tuv);
        break;
      }
      case 1: {
        const float nn = 3.0f + std::floor(fract(ph * 0.37f) * 3.0f);
        const float th = satan(lf.y, lf.x) + ph;
        // Edge distance of a regular polygon with 3 to 5 sides: 1 at the corners, cos(pi / nn) at
        // mid-edge, about 0.71 for four sides.
        const float rp = std::cos(3.14159f / nn) / std::cos(glslMod(th, 6.28318f / nn) - 3.14159f / nn);
        const float r = length(lf);
        m = 1.0f - smoothstep(0.82f * rp - 0.03f, 0.82f * rp, r);
        thick = smoothstep(0.82f * rp - 0.1f - (1.0f - fore) * 0.35f, 0.82f * rp - 0.02f, r);
        c = atlasAt(tile, tuv);
        c = vec4(c.rgb() + 0.3f * thick * c.w, c.w);
        break;
      }
      case 2: {
        const float w = 0.42f * std::pow(std::max(1.0f - lf.y * lf.y, 0.0f), 0.7f);
        m = (1.0f - smoothstep(w - 0.05f, w, std::fabs(lf.x))) * (std::fabs(lf.y) <= 1.0f ? 1.0f : 0.0f);
        thick = smoothstep(w - 0.1f, w - 0.02f, std::fabs(lf.x)) * 0.25f;
        c = atlasAt(tile, tuv);
        vec3 rgb = c.rgb() * (0.85f + 0.3f * smoothstep(-0.4f, 0.4f, lf.x));
        rgb = rgb + vec3(0.12f, 0.14f, 0.05f) * std::exp(-lf.x * lf.x * 90.0f) * c.w;
        c = vec4(rgb, c.w);
        break;
      }
      case 3: {
        const vec2 e = spd > 1e-4f ? vP / spd : vec2(0.0f, -1.0f);
        vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
        q.x /= 1.0f + mat.mStretch * spd * 8.0f + blurLen;
        m = 1.0f - smoothstep(0.85f, 1.0f, length(q));
        const vec3 body = unpm(atlasAt(tile, vec2(0.5f)), vec3(0.6f));
        const vec3 nd(q * 0.9f, std::sqrt(std::max(1.0f - dot(q, q) * 0.81f, 0.0f)));
        const float fr = std::pow(1.0f - nd.z, 3.0f);
        vec3 col = mix(body * 1.05f + 0.08f, env + body * 0.6f + 0.25f, fr);
        col = col + 1.6f * std::pow(std::max(dot(reflect(-kKey, nd), kView), 0.0f), 50.0f);
        c = vec4(col, 0.85f + 0.15f * fr);
        n = nd;
        dif = 1.0f;
        backside = 1.0f;
        break;
      }
      case 4: {
        const float rot = age * (0.6f + 0.4f * fract(ph));
        const vec2 o1 = vec2(std::cos(ph + rot), std::sin(ph + rot)) * 0.45f;
        const vec2 o2 = vec2(std::cos(ph * 1.7f - rot), std::sin(ph * 1.7f - rot)) * 0.4f;
        const float r = length(l);
        const vec2 d1 = l - o1, d2 = l - o2;
        m = (std::exp(-r * r * 2.2f) + 0.7f * std::exp(-dot(d1, d1) * 3.0f) + 0.6f * std::exp(-dot(d2, d2) * 3.5f)) *
            0.32f;
        c = vec4(unpm(atlasAt(tile, clamp(l * 0.15f + 0.5f, 0.02f, 0.98f)), vec3(0.5f)), 1.0f);
        emissive = mat.mAdditive;
        break;
      }
      case 5: {
        const float r = length(l);
        const float tw = 0.55f + 0.45f * std::sin(in.ptime * (14.0f + 10.0f * fract(ph)) + ph * 5.0f);
        m = (std::exp(-r * r * 14.0f) + (std::exp(-std::fabs(l.x) * 22.0f) * std::exp(-l.y * l.y * 1.5f) +
                                         std::exp(-std::fabs(l.y) * 22.0f) * std::exp(-l.x * l.x * 1.5f)) *
                                            0.5f) *
            mix(1.0f, tw, mat.mTwinkle);
        c = vec4(mix(unpm(atlasAt(tile, vec2(0.5f)), vec3(1.0f)), vec3(1.0f), 0.35f) * 1.6f, 1.0f);
        emissive = 1.0f;
        break;
      }
      case 6: {
        const vec2 e = spd > 1e-4f ? vP / spd : vec2(0.0f, 1.0f);
        const vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
        const float len = 1.0f + mat.mStretch * spd * 14.0f + blurLen;
        const float along = clamp(q.x / len, -1.0f, 0.3f);
        // Positive q.x lies ahead of the centre: the head fades out within 0.3 of the length, the
        // tail over the rest.
        m = std::exp(-q.y * q.y * 6.0f) * smoothstep(-1.0f, -0.2f, along) * (1.0f - smoothstep(0.0f, 0.3f, q.x / len));
        m *= mix(1.0f, 0.7f + 0.3f * std::sin(in.ptime * 30.0f + ph * 7.0f), mat.mTwinkle);
        const float cool = smoothstep(0.0f, 1.0f, age / std::max(mat.mLife, 1e-3f));
        const vec3 hot = mix(unpm(atlasAt(tile, vec2(0.5f)), vec3(1.0f, 0.7f, 0.3f)), vec3(1.0f, 0.95f, 0.8f), 0.4f) * 1.8f;
        c = vec4(mix(hot, vec3(1.0f, 0.35f, 0.08f), cool * 0.6f), 1.0f);
        emissive = 1.0f;
        break;
      }
      case 7:
        m = 1.0f - smoothstep(0.7f, 1.0f, length(l));
        c = vec4(unpm(atlasAt(tile, vec2(0.5f)), vec3(0.7f)) * (0.8f + 0.4f * h21(fi, 3.0f)), 1.0f);
        break;
      default: {
        // Redrawn 15 times a second, this hides about 18% of the pieces. The continue leaves the
        // whole piece loop iteration, not just the switch.
        if (h21(fi, std::floor(in.ptime * 15.0f)) < 0.18f) continue;
        const vec2 lq = dp / sz;
        const float edge = std::max(std::fabs(lq.x), std::fabs(lq.y));
        m = edge <= 0.7f ? 1.0f : 0.0f;
        thick = edge >= 0.55f ? 0.4f : 0.0f;
        c = atlasAt(tile, clamp(lq * 0.5f + 0.5f, 0.02f, 0.98f));
      }
    }
    if (emissive < 0.5f && shape != 3) {
      const vec3 alb = unpm(c, vec3(0.5f));
      const float nearFloor = std::exp(-std::max(s0.y - 0.03f, 0.0f) * 10.0f);
      const vec3 floorBounce = unpm(pic.sample(vec2(uv.x, 0.04f)), env) * 0.25f * nearFloor;
      vec3 col = alb * (0.34f + 0.8f * dif) * backside + env * alb * 0.45f + floorBounce * alb;
      col = mix(col, col * 0.55f, thick);
      if (shiny) col = col + 0.8f * std::pow(std::max(dot(reflect(-kKey, n), kView), 0.0f), 40.0f);
      // Limiting the lit colour to 1 before multiplying by coverage keeps it valid as
      // premultiplied colour.
      c = vec4(min(col, 1.0f) * c.w, c.w);
    }
    c = vec4(c.rgb() * (0.72f + 0.56f * fract(ph * 3.17f)), c.w);
    // Spreads the same matter over a larger area: with mExpand 1 the density falls to a quarter by
    // the end of life.
    if (shape == 4) m /= std::pow(1.0f + mat.mExpand * (1.0f - life), 2.0f);
    if (shape == 5) m += 0.18f / (1.0f + dot(l, l) * 10.0f);
    const float blob = std::exp(-dot(lf, lf) * 1.6f) * 0.85f;
    // Over the second half of life the outline melts into a soft blob while its strength drops to
    // 15%.
    m = mix(m, std::min(m, blob) + blob * 0.35f, endB) * (1.0f - 0.85f * endB);
    const float dof = clamp(std::fabs(z) * 0.35f, 0.0f, 0.6f);
    m *= 1.0f - dof * 0.35f;
    if (z > 0.0f) c = vec4(c.rgb() * (1.0f - clamp(z * 0.18f, 0.0f, 0.45f)), c.w);
    m *= smoothstep(0.0f, 0.3f, life) / (1.0f + blurLen * 0.3f);
    if (m <= 0.001f) continue;
    const bool isFront = z < -0.05f;
    if (emissive > 0.0f) {
      // Light is summed, so piece order does not affect it; only the remaining 1 - emissive share
      // covers what lies below.
      const vec3 glow = c.rgb() * m * emissive;
      if (isFront) glowF = glowF + glow;
      else glowB = glowB + glow;
      c = c * (1.0f - emissive);
    }
    c = c * m;
    // Within each layer a higher index covers a lower one; depth decides only the layer.
    if (isFront) front = c + front * (1.0f - c.w);
    else back = c + back * (1.0f - c.w);
  }
  // The brightest channel serves as coverage, so glow also shows over a transparent picture.
  const vec4 gB(glowB, clamp(maxOf(glowB), 0.0f, 1.0f)), gF(glowF, clamp(maxOf(glowF), 0.0f, 1.0f));
  vec4 behind = back + gB * (1.0f - back.w);
  // The shadow is pure coverage without colour and fills only what is left: 0.5 over a coverage of
  // 0.4 adds 0.3.
  behind = behind + vec4(0.0f, 0.0f, 0.0f, floorShadow) * (1.0f - behind.w);
  const vec4 res = f + behind * (1.0f - f.w);
  const vec4 infront = front + gF * (1.0f - front.w);
  vec4 o = infront + res * (1.0f - infront.w);
  o.w = clamp(o.w, 0.0f, 1.0f);
  // Brightness variation and summed glow can exceed the coverage, so each channel is limited to
  // it.
  return {clamp(o.x, 0.0f, o.w), clamp(o.y, 0.0f, o.w), clamp(o.z, 0.0f, o.w), o.w};
}

}  // namespace debrisref
