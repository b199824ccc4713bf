#version 410 core
// The motion reveal's changed test, once per pixel, counted across: for the
// pixel and its left and right neighbours (clamped to the picture, as
// clamp-to-edge clamps the history pass's own reads), whether the change
// between the last two stabilised pictures reaches `thr`. The reveal history
// adds three of these counts down, the nine positions it counts itself
// otherwise: six reads per pixel here and three there, where it took eighteen.
//   r = count / 3 (exact in 8 bits: 0, 85, 170, 255), g = b = 0, a = 1.
uniform sampler2D curTex;   // the picture just stabilised
uniform sampler2D prevTex;  // the picture stabilised last frame
uniform float thr;          // change that counts
out vec4 fragColor;

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

float changed(ivec2 p, ivec2 last)
{
	ivec2 q = clamp(p, ivec2(0), last);
	vec4 c = texelFetch(curTex, q, 0);
	vec4 b = texelFetch(prevTex, q, 0);
	float change = max(abs(luma(c.rgb) - luma(b.rgb)), 0.8 * abs(c.a - b.a));
	return change >= thr ? 1.0 : 0.0;
}

void main()
{
	ivec2 p = ivec2(gl_FragCoord.xy);
	ivec2 last = textureSize(curTex, 0) - 1;
	float n = changed(p - ivec2(1, 0), last) + changed(p, last) + changed(p + ivec2(1, 0), last);
	fragColor = vec4(n / 3.0, 0.0, 0.0, 1.0);
}
