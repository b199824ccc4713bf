#version 410 core
// Motion reveal history at the picture's resolution: a pixel moves when at
// least three of its nine neighbours changed between the last two stabilised
// pictures (fully from five on), which removes single-pixel noise; the trail
// fades by `decay` and softens a little every frame.
//   r = trail, g = raw motion of this frame, b = 0, a = 1.
//
// With REVEAL_CHANGED_POSITIONS defined (unless the reference stage is
// drawn) the changed test comes made once per pixel by the input stabiliser,
// and this pass counts nine of its results: the same count, from the stored
// pictures where the text without it filters at the positions' centres (on
// llvmpipe a rare texel differs by a trace of its neighbour); the history's
// five texels are fetched too.
uniform sampler2D curTex;   // the picture just stabilised
uniform sampler2D prevTex;  // the picture stabilised last frame
uniform sampler2D histTex;  // last frame's history
#ifdef REVEAL_CHANGED_POSITIONS
uniform sampler2D changesTex;  // r: 1 where the pixel changed, else 0
#endif
uniform vec2 texel;         // one history texel in uv
uniform float thr;          // change that counts
uniform float decay;        // trail factor for this frame
uniform float warm;         // 0 while the history is not yet valid
in vec2 uv;
out vec4 fragColor;

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

void main()
{
	float n = 0.0;
#ifdef REVEAL_CHANGED_POSITIONS
	ivec2 p = ivec2(gl_FragCoord.xy);
	ivec2 last = textureSize(changesTex, 0) - 1;
	for (int j = -1; j <= 1; ++j)
		for (int i = -1; i <= 1; ++i)
			n += texelFetch(changesTex, clamp(p + ivec2(i, j), ivec2(0), last), 0).r;
#else
	for (int j = -1; j <= 1; ++j)
	{
		for (int i = -1; i <= 1; ++i)
		{
			vec2 q = uv + vec2(float(i), float(j)) * texel;
			vec4 c = texture(curTex, q);
			vec4 p = texture(prevTex, q);
			float change = max(abs(luma(c.rgb) - luma(p.rgb)), 0.8 * abs(c.a - p.a));
			n += change >= thr ? 1.0 : 0.0;
		}
	}
#endif
	float raw = smoothstep(2.5, 5.0, n) * warm;

#ifdef REVEAL_CHANGED_POSITIONS
	// The history's texels themselves: the reads below sit on texel centres.
	ivec2 lastHist = textureSize(histTex, 0) - 1;
	float hb = 0.5 * texelFetch(histTex, p, 0).r +
	           0.125 * (texelFetch(histTex, min(p + ivec2(2, 0), lastHist), 0).r +
	                    texelFetch(histTex, max(p - ivec2(2, 0), ivec2(0)), 0).r +
	                    texelFetch(histTex, min(p + ivec2(0, 2), lastHist), 0).r +
	                    texelFetch(histTex, max(p - ivec2(0, 2), ivec2(0)), 0).r);
#else
	float hb = 0.5 * texture(histTex, uv).r +
	           0.125 * (texture(histTex, uv + vec2(2.0 * texel.x, 0.0)).r +
	                    texture(histTex, uv - vec2(2.0 * texel.x, 0.0)).r +
	                    texture(histTex, uv + vec2(0.0, 2.0 * texel.y)).r +
	                    texture(histTex, uv - vec2(0.0, 2.0 * texel.y)).r);
#endif
	fragColor = vec4(max(raw, hb * decay), raw, 0.0, 1.0);
}
