#version 410 core
// Input stabiliser: steadies the alpha of the input picture over time, over
// the whole input texture. Colour is not smoothed: it comes from this frame
// wherever the pixel is at least faintly visible, and from the last frame
// where it has all but vanished, so a fading edge keeps its colour.
//
// With STAB_FETCHES defined (not in the reference stage) the target is the
// input texture's size, so each pixel sits on the centre of its texel in
// both textures, and the two reads are fetches of those texels: the same
// values the filtered reads give there; and the colour takes one division,
// of the picture it comes from, where the text without it divides on both
// sides of an `if` (llvmpipe pays for both). fields_identity_test holds the
// bits to the text without it.
//
// With STAB_CHANGES defined (motion reveal on, not in the reference stage)
// the pass also makes the reveal's changed test at its pixel, into a second
// target: whether the change between the picture it writes and last frame's
// reaches `thr`, both as the 8-bit target holds them (this picture rounded
// to 8 bits as the target's store rounds it, last frame's as read).
//   changes: r = 1 where changed, else 0.
uniform sampler2D inputTexture;  // the host's picture, premultiplied
uniform sampler2D prevTex;       // last frame's stabilised picture
uniform float amin;
uniform float warm;              // 0 while the history is not yet valid
#ifdef STAB_CHANGES
uniform float thr;               // change that counts
layout(location = 1) out vec4 changedColor;
#endif
in vec2 uv;
layout(location = 0) out vec4 fragColor;

#ifdef STAB_CHANGES
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

// A value as an 8-bit unsigned normalised target stores it and a read gives
// it back: clamped, scaled by 255, rounded to the nearest step, a half to
// the even step (as llvmpipe's store rounds; stab_changes_test holds it at
// every half and the floats around it). No `precise` here: it would reach
// back into the picture's own sums and change their rounding.
vec4 as8Bit(vec4 v) { return roundEven(clamp(v, 0.0, 1.0) * 255.0) * (1.0 / 255.0); }
#endif

void main()
{
#ifdef STAB_FETCHES
	ivec2 at = ivec2(gl_FragCoord.xy);
	vec4 c = texelFetch(inputTexture, at, 0);
	vec4 p = texelFetch(prevTex, at, 0);
#else
	vec4 c = texture(inputTexture, uv);
	vec4 p = texture(prevTex, uv);
#endif
	float k = clamp(amin + smoothstep(0.1, 0.45, abs(c.a - p.a)), 0.0, 1.0);
	float alpha = warm > 0.5 ? mix(p.a, c.a, k) : c.a;
#ifdef STAB_FETCHES
	vec4 from = c.a > 0.02 ? c : p;
	vec3 straight = c.a > 0.02 || p.a > 1e-3 ? from.rgb / from.a : vec3(0.0);
#else
	vec3 straight = vec3(0.0);
	if (c.a > 0.02)
		straight = c.rgb / c.a;
	else if (p.a > 1e-3)
		straight = p.rgb / p.a;
#endif
	fragColor = vec4(straight * alpha, alpha);
#ifdef STAB_CHANGES
	vec4 s = as8Bit(fragColor);
	float change = max(abs(luma(s.rgb) - luma(p.rgb)), 0.8 * abs(s.a - p.a));
	changedColor = vec4(change >= thr ? 1.0 : 0.0, 0.0, 0.0, 1.0);
#endif
}
