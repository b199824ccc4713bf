#version 410 core
// The flow window's differences, once per field texel: the tracking signal's
// central differences along x and y and its change since last frame, at every
// texel centre, into a float texture the physics pass reads filtered at each
// window tap. Differences and bilinear filtering are both linear, so a filtered
// read of them is the difference of filtered reads of the signal (the same sums
// in another order; the rounding moves by a few ulps): one read per tap where
// there were five.
//
// The target is the field with a border of `kBorder` texels on every side, so
// taps beyond the field's edge find what the clamped reads of the signal gave
// there: every fetch is clamped to the field, as clamp-to-edge clamps each of a
// filtered read's texels.
//   (signal(x + 1) - signal(x - 1), signal(y + 1) - signal(y - 1), signal now - before, 0)
uniform sampler2D fieldTex;  // mask field: g small blur, a luminance
uniform sampler2D physVTex;  // last frame's (spring velocity, small blur, luminance)
layout(location = 0) out vec4 differences;

const int kBorder = 4;

float signalNow(ivec2 p, ivec2 last)
{
	vec4 f = texelFetch(fieldTex, clamp(p, ivec2(0), last), 0);
	return 0.75 * f.g + 0.25 * f.a;
}

float signalBefore(ivec2 p, ivec2 last)
{
	vec4 v = texelFetch(physVTex, clamp(p, ivec2(0), last), 0);
	return 0.75 * v.b + 0.25 * v.a;
}

void main()
{
	ivec2 last = textureSize(fieldTex, 0) - 1;
	ivec2 p = ivec2(gl_FragCoord.xy) - kBorder;
	differences = vec4(signalNow(p + ivec2(1, 0), last) - signalNow(p - ivec2(1, 0), last),
	                   signalNow(p + ivec2(0, 1), last) - signalNow(p - ivec2(0, 1), last),
	                   signalNow(p, last) - signalBefore(p, last), 0.0);
}
