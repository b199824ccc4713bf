/*
 * Computes on the CPU a chain of field images: a mask and its two blurs, smoothing against the
 * previous frame, fading trails of motion and change, and a velocity estimate that pushes a damped
 * spring. No function keeps state between calls, so the caller feeds earlier results back in
 * through prev, hist, phys and physV. The channel layout ties the steps together: the blur fills y
 * and z beside the mask's x and w, and the physics reads y and w. Where a pass takes warm, zero
 * stops differences against the previous frame from reaching the result.
 */
#include "tests/fields/field_reference.h"

#include <cmath>

namespace fieldtest {

using ref::clamp;
using ref::mix;
using ref::smoothstep;

namespace {

vec4 smoothstep4(float a, float b, vec4 x) {
  return {smoothstep(a, b, x.x), smoothstep(a, b, x.y), smoothstep(a, b, x.z), smoothstep(a, b, x.w)};
}

// The centres of a field texel's four quadrants, in the shaders' order.
vec2 quadrantTap(vec2 uv, vec2 texel, int k) {
  // Bit 0 of k picks the side in x and k >= 2 the side in y. On a target 4 texels wide texel.x is
  // 0.25, so the taps lie 0.0625 either side of the centre.
  const vec2 o = texel * 0.25f;
  return {uv.x + ((k & 1) == 0 ? -o.x : o.x), uv.y + (k < 2 ? -o.y : o.y)};
}

vec2 clampUV(vec2 p) { return {clamp(p.x, 0.0f, 1.0f), clamp(p.y, 0.0f, 1.0f)}; }

}  // namespace

float luma(vec3 c) { return ref::dot(c, vec3(0.299f, 0.587f, 0.114f)); }

Image maskPass(const Image& input, int width, int height, const MaskUniforms& u) {
  const vec2 texel(1.0f / float(width), 1.0f / float(height));
  // Rounds to the nearest mode, so a uniform of 0.9999 still selects mode 1.
  const int mode = int(u.maskMode + 0.5f);
  return perTexel(width, height, [&](vec2 uv) {
    float m = 0.0f, l = 0.0f;
    for (int k = 0; k < 4; ++k) {
      const vec4 c = input.sample(clampUV(quadrantTap(uv, texel, k)) * u.maxUV);
      // Colours arrive premultiplied, so the key has to test the straight colour; below the alpha
      // limit black stands in for a division by nearly zero.
      const vec3 s = c.w > 1e-4f ? c.rgb() / c.w : vec3(0.0f);
      const float y = luma(s);
      float mm = c.w;
      // The key is a soft ramp 0.08 wide: with lumaKey 0.5, a luma of 0.46 gives 0, 0.5 gives one
      // half and 0.54 gives 1.
      if (mode == 1) mm = c.w >= 1e-4f ? smoothstep(u.lumaKey - 0.04f, u.lumaKey + 0.04f, y) : 0.0f;
      if (mode == 2) mm = 1.0f;
      m += mm;
      l += y * c.w;
    }
    return vec4(m / 4.0f, 0.0f, 0.0f, l / 4.0f);
  });
}

Image blurPass(const Image& src, vec2 dir, float passIndex) {
  // The first run blurs the mask in x into y and z; the second must take that output as src,
  // because it reads y and z and finishes the other axis. x and w pass through unblurred.
  const bool horizontal = passIndex < 0.5f;
  return perTexel(src.width, src.height, [&](vec2 uv) {
    const vec4 c = src.sample(uv);
    float small = 0.0f, smallW = 0.0f, large = 0.0f, largeW = 0.0f;
    for (int i = -4; i <= 4; ++i) {
      const float w = std::exp(-float(i * i) / 8.0f);
      const vec4 t = src.sample(uv + dir * float(i));
      small += w * (horizontal ? t.x : t.y);
      smallW += w;
    }
    // The wide kernel takes every third texel and so reaches 21 texels with 15 reads. Dividing by
    // the summed weights leaves a constant field unchanged.
    for (int i = -7; i <= 7; ++i) {
      const float w = std::exp(-float(i * i) / 32.0f);
      const vec4 t = src.sample(uv + dir * float(3 * i));
      large += w * (horizontal ? t.x : t.z);
      largeW += w;
    }
    return vec4(c.x, small / smallW, large / largeW, c.w);
  });
}

Image maskStabPass(const Image& cur, const Image& prev, float amin, float warm) {
  return perTexel(cur.width, cur.height, [&](vec2 uv) {
    const vec4 c = cur.sample(uv), p = prev.sample(uv);
    // Each channel picks its own blend: with amin 0.2, a change of 0.05 lets in 0.2 of the new
    // value, while one of 0.4 replaces the old value at once.
    const vec4 a = ref::clamp(amin + smoothstep4(0.06f, 0.35f, ref::abs(c - p)), 0.0f, 1.0f);
    return warm > 0.5f ? ref::mix(p, c, a) : c;
  });
}

Image inputStabPass(const Image& input, const Image& prev, float amin, float warm) {
  return perTexel(input.width, input.height, [&](vec2 uv) {
    const vec4 c = input.sample(uv), p = prev.sample(uv);
    const float k = clamp(amin + smoothstep(0.1f, 0.45f, std::fabs(c.w - p.w)), 0.0f, 1.0f);
    const float alpha = warm > 0.5f ? mix(p.w, c.w, k) : c.w;
    // Only alpha is smoothed. When the current texel is almost transparent its colour is
    // unreliable, so a fading edge borrows the previous colour: alpha going from 0.1 to 0 with
    // amin 0.25 leaves 0.075 of the old colour.
    const vec3 straight = c.w > 0.02f ? c.rgb() / c.w : p.w > 1e-3f ? p.rgb() / p.w : vec3(0.0f);
    return vec4(straight * alpha, alpha);
  });
}

Image motionPass(const Image& input, const Image& prev, int width, int height, const MotionUniforms& u) {
  const vec2 texel(1.0f / float(width), 1.0f / float(height));
  return perTexel(width, height, [&](vec2 uv) {
    float lc = 0.0f;
    for (int k = 0; k < 4; ++k) lc += luma(input.sample(clampUV(quadrantTap(uv, texel, k)) * u.maxUV).rgb());
    lc /= 4.0f;
    const vec4 p = prev.sample(uv);
    // More sensitivity means a lower threshold: sens 0 needs a luma change above 0.14, sens 1 one
    // above 0.012.
    const float thr = mix(0.14f, 0.012f, u.sens);
    const float raw = smoothstep(thr, 2.5f * thr + 0.02f, std::fabs(lc - p.z)) * u.warm;
    const float nb = 0.25f * (prev.sample(uv + vec2(texel.x, 0.0f)).x + prev.sample(uv - vec2(texel.x, 0.0f)).x +
                              prev.sample(uv + vec2(0.0f, texel.y)).x + prev.sample(uv - vec2(0.0f, texel.y)).x);
    // The trail spreads as it fades: with decay 0.92 a lone 1 becomes 0.46, and its four
    // neighbours get 0.115 each. Taking the maximum keeps fresh motion from being dimmed, and lc
    // in z is what the next run compares against as p.z.
    return vec4(std::max(raw, mix(p.x, nb, 0.5f) * u.decay), raw, lc, 1.0f);
  });
}

Image revealPass(const Image& cur, const Image& prev, const Image& hist, const RevealUniforms& u) {
  const vec2 texel(1.0f / float(cur.width), 1.0f / float(cur.height));
  return perTexel(cur.width, cur.height, [&](vec2 uv) {
    float n = 0.0f;
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i) {
        const vec2 q = uv + vec2(float(i), float(j)) * texel;
        const vec4 c = cur.sample(q), p = prev.sample(q);
        const float change = std::max(std::fabs(luma(c.rgb()) - luma(p.rgb())), 0.8f * std::fabs(c.w - p.w));
        n += change >= u.thr ? 1.0f : 0.0f;
      }
    // n counts changed texels in the 3 by 3 block. Two or fewer give 0, so isolated noise is
    // dropped; 3 gives about 0.10, 4 about 0.65, and 5 or more give 1.
    const float raw = smoothstep(2.5f, 5.0f, n) * u.warm;
    // The weights add up to 1, so in a flat area only decay lowers the history.
    const float hb = 0.5f * hist.sample(uv).x +
                     0.125f * (hist.sample(uv + vec2(2.0f * texel.x, 0.0f)).x +
                               hist.sample(uv - vec2(2.0f * texel.x, 0.0f)).x +
                               hist.sample(uv + vec2(0.0f, 2.0f * texel.y)).x +
                               hist.sample(uv - vec2(0.0f, 2.0f * texel.y)).x);
    return vec4(std::max(raw, hb * u.decay), raw, 0.0f, 1.0f);
  });
}

// Estimates velocity from the field's gradients and its change over time, then moves a spring
// against the resulting acceleration. body holds velocity in xy and displacement in zw; spring
// holds its velocity in xy and this field's y and w for the next call. Both outputs are replaced
// before the inputs are read, so neither may point at an input image, and u.dt must not be zero.
void physicsPass(const Image& field, const Image& phys, const Image& physV, const PhysicsUniforms& u, Image* body,
                 Image* spring) {
  const vec2 e(1.0f / float(field.width), 1.0f / float(field.height));
  auto now = [&](vec2 q) {
    const vec4 f = field.sample(q);
    return 0.75f * f.y + 0.25f * f.w;
  };
  // Must use the same weights as now(), or a still field would appear to move.
  auto before = [&](vec2 q) {
    const vec4 v = physV.sample(q);
    return 0.75f * v.z + 0.25f * v.w;
  };
  *body = Image(field.width, field.height);
  *spring = Image(field.width, field.height);
  for (int y = 0; y < field.height; ++y)
    for (int x = 0; x < field.width; ++x) {
      const vec2 uv = field.centre(x, y);
      const vec4 F = field.sample(uv), Pp = phys.sample(uv), Vp = physV.sample(uv);
      float sxx = 0, sxy = 0, syy = 0, sxt = 0, syt = 0;
      for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) {
          const vec2 q = uv + vec2(float(i), float(j)) * 1.5f * e;
          // Differences are taken per unit of uv, which makes the solved velocity uv per second.
          const vec2 g((now(q + vec2(e.x, 0.0f)) - now(q - vec2(e.x, 0.0f))) / (2.0f * e.x),
                       (now(q + vec2(0.0f, e.y)) - now(q - vec2(0.0f, e.y))) / (2.0f * e.y));
          const float t = (now(q) - before(q)) / u.dt;
          const float w = std::exp(-float(i * i + j * j) * 0.25f);
          sxx += g.x * g.x * w;
          sxy += g.x * g.y * w;
          syy += g.y * g.y * w;
          sxt += g.x * t * w;
          syt += g.y * t * w;
        }
      const float tr = sxx + syy;
      // Keeps the system solvable where the gradients are flat or all point one way. For a purely
      // horizontal gradient the result is the horizontal speed reduced by about 2 percent.
      const float lambda = 0.02f * tr + 1e-3f;
      const float det = (sxx + lambda) * (syy + lambda) - sxy * sxy;
      vec2 vn = -vec2((syy + lambda) * sxt - sxy * syt, (sxx + lambda) * syt - sxy * sxt) / std::max(det, 1e-6f);
      vn = ref::clamp(vn, -4.0f, 4.0f);
      vn = vn * smoothstep(0.03f, 0.09f, ref::length(vn));
      const float confidence = smoothstep(20.0f, 200.0f, tr) * u.warm;

      vec2 nbr(0.0f);
      float nbrW = 0.0f;
      for (int k = 0; k < 8; ++k) {
        const float a = 6.28318530718f * float(k) / 8.0f;
        const vec2 q = uv + vec2(std::cos(a), std::sin(a)) * 2.5f * e;
        // The 0.3 floor keeps nbrW above zero outside the mask, while neighbours inside it count
        // for more.
        const float w = 0.3f + field.sample(q).y;
        nbr = nbr + phys.sample(q).xy() * w;
        nbrW += w;
      }
      nbr = nbr / nbrW;

      const float inside = smoothstep(0.3f, 0.7f, F.y);
      // Motion dies away faster outside the mask than inside; the exponential of dt makes the
      // decay per second independent of the frame rate.
      const float keep = std::exp(-u.dt * mix(4.0f, 1.5f, inside));
      const vec2 vel = ref::mix(ref::mix(nbr, Pp.xy(), 0.35f) * keep, vn, 0.6f * confidence) * u.warm;
      const vec2 acc = ref::clamp((vel - Pp.xy()) / u.dt, -6.0f, 6.0f);
      const float k = 101.0f, damping = 2.0f * 0.35f * std::sqrt(k);
      const vec2 D0(Pp.z, Pp.w), sv0 = Vp.xy();
      // The spring velocity is bounded far above what any input in range
      // drives it to (about 6.3 uv/s), so a state spoilt by one wild frame
      // cannot grow without end; NaN reads as rest.
      const float kMaxSpringVelocity = 64.0f;
      vec2 sv = sv0 + (-k * D0 - damping * sv0 - 3.0f * u.inertia * acc) * u.dt;
      sv = std::isnan(sv.x) || std::isnan(sv.y) ? vec2(0.0f) : ref::clamp(sv, -kMaxSpringVelocity, kMaxSpringVelocity);
      // Uses the velocity just updated, not sv0; this order keeps the stiff spring steadier than
      // stepping both from the old state.
      const vec2 D = ref::clamp(D0 + sv * u.dt, -0.08f, 0.08f);
      spring->at(x, y) = vec4(sv.x * u.warm, sv.y * u.warm, F.y, F.w);
      body->at(x, y) = vec4(vel.x, vel.y, D.x * u.warm, D.y * u.warm);
    }
}

Image inertiaPrePass(const Image& phys, float aspYX) {
  return perTexel(phys.width, phys.height, [&](vec2 uv) {
    vec2 sum(0.0f);
    float weights = 0.0f;
    for (int k = 0; k < 9; ++k) {
      const float angle = 2.39996f * float(k);
      // The square root spaces the taps evenly over a disc, the last at radius 0.04. The centre
      // counts double, 2 of a total weight of 10.
      const float radius = k == 0 ? 0.0f : 0.04f * std::sqrt(float(k) / 8.0f);
      const vec2 offset(std::cos(angle) * radius * aspYX, std::sin(angle) * radius);
      const float w = k == 0 ? 2.0f : 1.0f;
      const vec4 p = phys.sample(clampUV(uv + offset));
      sum = sum + vec2(p.z, p.w) * w;
      weights += w;
    }
    return vec4(sum.x / weights, sum.y / weights, 0.0f, 1.0f);
  });
}

}  // namespace fieldtest
