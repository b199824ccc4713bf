// The physics pass as it ran before it wrote both state targets in one draw:
// twice per frame on the same inputs, `stage` choosing the output, the flow
// window as a loop of loops. Kept verbatim, so a test can show that the one
// draw gives the same bits.
#include "tests/fields/physics_two_runs.h"

namespace fieldtest {

// Holds a GLSL 4.10 fragment shader as a raw string, so its comments and line breaks are part of
// the text handed to the compiler. Each run goes from image gradients and the frame difference to
// a least-squares velocity, blends that with the carried velocity, turns the change into an
// acceleration and steps the spring with it. Everything is computed in both runs and `stage` is
// read in the last statement alone, so the state textures must not be swapped between the two
// runs: the second would otherwise step from state that has already advanced.
const char* const kPhysicsTwoRunsText = R"glsl(
#version 410 core
// Physics field: the subject's velocity by optical flow on the mask field,
// carried over time, and a damped spring driven against the body's
// acceleration, whose displacement makes the picture lag and overshoot.
// Positions are in uv, velocities in uv per second.
//
// Run twice per frame with the same inputs (last frame's state); each run
// writes one of the two state targets:
//   stage 0 -> (spring velocity, this frame's small blur and luminance)
//   stage 1 -> (body velocity, spring displacement)
uniform sampler2D fieldTex;  // mask field: g small blur, a luminance
uniform sampler2D physTex;   // last frame's (body velocity, displacement)
uniform sampler2D physVTex;  // last frame's (spring velocity, small blur, luminance)
uniform vec2 fieldTexel;
uniform float dt;            // frame time, seconds
uniform float warm;          // 0 while the state is not yet valid: start at rest
uniform float inertia;       // how hard the acceleration drives the spring
uniform float stage;
in vec2 uv;
out vec4 fragColor;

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

void main()
{
	vec4 F = texture(fieldTex, uv);
	vec4 Pp = finiteState(texture(physTex, uv));
	vec4 Vp = finiteState(texture(physVTex, uv));
	vec2 e = fieldTexel;

	// Lucas-Kanade over a 5 x 5 window, Gaussian weighted.
	float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
	for (int j = -2; j <= 2; ++j)
	{
		for (int i = -2; i <= 2; ++i)
		{
			vec2 q = uv + vec2(float(i), float(j)) * 1.5 * e;
			vec2 g = vec2((signalNow(q + vec2(e.x, 0.0)) - signalNow(q - vec2(e.x, 0.0))) / (2.0 * e.x),
			              (signalNow(q + vec2(0.0, e.y)) - signalNow(q - vec2(0.0, e.y))) / (2.0 * e.y));
			float t = (signalNow(q) - signalBefore(q)) / dt;
			float w = exp(-float(i * i + j * j) * 0.25);
			sxx += g.x * g.x * w;
			sxy += g.x * g.y * w;
			syy += g.y * g.y * w;
			sxt += g.x * t * w;
			syt += g.y * t * w;
		}
	}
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
		float w = 0.3 + texture(fieldTex, q).g;
		nbr += w * texture(physTex, q).rg;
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

	fragColor = stage < 0.5 ? vec4(sv * warm, F.g, F.a) : vec4(vel, d * warm);
}
)glsl";

}  // namespace fieldtest
