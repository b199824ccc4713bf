#version 410 core
// Physics field: the subject's velocity by optical flow on the mask field,
// carried over time, and a damped spring driven against the body's
// acceleration, whose displacement makes the picture lag and overshoot.
// Positions are in uv, velocities in uv per second.
//
// Runs once per frame on last frame's state and writes both state targets:
//   location 0 -> (body velocity, spring displacement)
//   location 1 -> (spring velocity, this frame's small blur and luminance)
// Drawn into one target only, `stage` picks what location 0 holds: 0 the
// spring's state, 1 the body's (the frame driver draws both with 1).
//
// With PHYSICS_PAIRED_TAPS defined (the frame driver's program) the values
// sampled together at one place come from the paired taps pass's two
// textures, one filtered fetch for two: the same halves, filtered by the same
// weights, give the same bits.
//
// With PHYSICS_GRADIENTS defined (the frame driver's program unless the
// reference stage is drawn) each window tap reads the signal's differences
// from the gradients pass's texture, filtered at the tap: one read where the
// text without it takes five (its two gradients and its change). The same
// sums in another order: they differ from the five reads by a few ulps.
uniform sampler2D fieldTex;  // mask field: g small blur, a luminance
uniform sampler2D physTex;   // last frame's (body velocity, displacement)
uniform sampler2D physVTex;  // last frame's (spring velocity, small blur, luminance)
#ifdef PHYSICS_PAIRED_TAPS
uniform sampler2D signalTapsTex;     // (fieldTex g, a, physVTex b, a)
uniform sampler2D neighbourTapsTex;  // (physTex r, g, fieldTex g, 0)
#endif
#ifdef PHYSICS_GRADIENTS
uniform sampler2D gradientTex;  // (signal's x difference, y difference, change, 0), with a border
const float kGradientBorder = 4.0;  // texels on each side, as the gradients pass writes it
#endif
uniform vec2 fieldTexel;
uniform float dt;            // frame time, seconds
uniform float warm;          // 0 while the state is not yet valid: start at rest
uniform float inertia;       // how hard the acceleration drives the spring
uniform float stage;         // what location 0 holds, see above
in vec2 uv;
layout(location = 0) out vec4 fragColor;
layout(location = 1) out vec4 springState;

const float kStiffness = 101.0;  // about 1.6 Hz
const float kDampingRatio = 0.35;
const float kMaxDisplacement = 0.08;
// Far above what the spring reaches from any input in range (about 6 uv/s
// at the largest drive): the bound only keeps the state finite, so one frame
// of a wild value cannot spoil every later frame.
const float kMaxSpringVelocity = 64.0;

// Last frame's state with anything non-finite read as rest.
vec4 finiteState(vec4 v)
{
	bvec4 bad = notEqual(ivec4(isnan(v)) + ivec4(isinf(v)), ivec4(0));
	return mix(v, vec4(0.0), bad);
}

// The tracking signal: smooth enough to differentiate, textured inside the body.
float signalNow(vec2 q)
{
	vec4 f = texture(fieldTex, q);
	return 0.75 * f.g + 0.25 * f.a;
}

float signalBefore(vec2 q)
{
	vec4 v = texture(physVTex, q);
	return 0.75 * v.b + 0.25 * v.a;
}

// The change of the signal since last frame at q.
float signalChange(vec2 q)
{
#ifdef PHYSICS_PAIRED_TAPS
	vec4 c = texture(signalTapsTex, q);
	return (0.75 * c.r + 0.25 * c.g) - (0.75 * c.b + 0.25 * c.a);
#else
	return signalNow(q) - signalBefore(q);
#endif
}

// The flow window's sums: gradient products and gradient times change.
struct Window
{
	float xx, xy, yy, xt, yt;
};

// One row j of the window, taps i = -2 .. 2 in order.
void addWindowRow(inout Window s, vec2 uv, vec2 e, int j, int opaqueZero)
{
	for (int i = -2; i <= 2; ++i)
	{
		vec2 q = uv + vec2(float(i), float(j)) * 1.5 * e;
#ifdef PHYSICS_GRADIENTS
		vec4 d = texture(gradientTex, (q * vec2(textureSize(fieldTex, 0)) + kGradientBorder) /
		                                  vec2(textureSize(gradientTex, 0)));
		vec2 g = vec2(d.x / (2.0 * e.x), d.y / (2.0 * e.y));
		float t = d.z / dt;
#else
		vec2 g = vec2((signalNow(q + vec2(e.x, 0.0)) - signalNow(q - vec2(e.x, 0.0))) / (2.0 * e.x),
		              (signalNow(q + vec2(0.0, e.y)) - signalNow(q - vec2(0.0, e.y))) / (2.0 * e.y));
		float t = signalChange(q) / dt;
#endif
		float w = exp(-float(i * i + j * j + opaqueZero) * 0.25);
		s.xx += g.x * g.x * w;
		s.xy += g.x * g.y * w;
		s.yy += g.y * g.y * w;
		s.xt += g.x * t * w;
		s.yt += g.y * t * w;
	}
}

void main()
{
	vec4 F = texture(fieldTex, uv);
	vec4 Pp = finiteState(texture(physTex, uv));
	vec4 Vp = finiteState(texture(physVTex, uv));
	vec2 e = fieldTexel;

	// Lucas-Kanade over a 5 x 5 window, Gaussian weighted, row by row.
	// `opaqueZero` is 0 (no texture size is negative) but only known when the
	// pass runs: the Gaussian's exp stays the GPU's own. Folded by the
	// compiler it would round differently and move pixels.
	int opaqueZero = min(textureSize(fieldTex, 0).x, 0);
	Window s = Window(0.0, 0.0, 0.0, 0.0, 0.0);
	addWindowRow(s, uv, e, -2, opaqueZero);
	addWindowRow(s, uv, e, -1, opaqueZero);
	addWindowRow(s, uv, e, 0, opaqueZero);
	addWindowRow(s, uv, e, 1, opaqueZero);
	addWindowRow(s, uv, e, 2, opaqueZero);
	float sxx = s.xx, sxy = s.xy, syy = s.yy, sxt = s.xt, syt = s.yt;
	float tr = sxx + syy;
	float lambda = 0.02 * tr + 1e-3;  // Tikhonov regularisation
	float det = (sxx + lambda) * (syy + lambda) - sxy * sxy;
	vec2 vn = -vec2((syy + lambda) * sxt - sxy * syt, (sxx + lambda) * syt - sxy * sxt) / max(det, 1e-6);
	vn = clamp(vn, -4.0, 4.0);
	vn *= smoothstep(0.03, 0.09, length(vn));  // keying and sensor noise is not motion
	float confidence = smoothstep(20.0, 200.0, tr) * warm;  // only where there is structure

	// Spread from the neighbours, so limbs move as a whole; the body counts more.
	vec2 nbr = vec2(0.0);
	float nbrWeight = 0.0;
	for (int k = 0; k < 8; ++k)
	{
		float a = 6.28318530718 * float(k) / 8.0;
		vec2 q = uv + vec2(cos(a), sin(a)) * 2.5 * e;
#ifdef PHYSICS_PAIRED_TAPS
		vec4 n = texture(neighbourTapsTex, q);
		float w = 0.3 + n.b;
		nbr += w * n.rg;
#else
		float w = 0.3 + texture(fieldTex, q).g;
		nbr += w * texture(physTex, q).rg;
#endif
		nbrWeight += w;
	}
	nbr /= nbrWeight;

	// The body keeps its velocity longer than empty space.
	float inside = smoothstep(0.3, 0.7, F.g);
	float keep = exp(-dt * mix(4.0, 1.5, inside));
	vec2 vel = mix(mix(nbr, Pp.rg, 0.35) * keep, vn, 0.6 * confidence) * warm;
	vec2 acc = clamp((vel - Pp.rg) / dt, -6.0, 6.0);

	// Semi-implicit Euler: the new spring velocity first, then the displacement.
	float damping = 2.0 * kDampingRatio * sqrt(kStiffness);
	vec2 sv = Vp.rg + (-kStiffness * Pp.ba - damping * Vp.rg - 3.0 * acc * inertia) * dt;
	sv = isnan(sv.x) || isnan(sv.y) ? vec2(0.0) : clamp(sv, -kMaxSpringVelocity, kMaxSpringVelocity);
	vec2 d = clamp(Pp.ba + sv * dt, -kMaxDisplacement, kMaxDisplacement);

	springState = vec4(sv * warm, F.g, F.a);
	fragColor = stage < 0.5 ? springState : vec4(vel, d * warm);
}
