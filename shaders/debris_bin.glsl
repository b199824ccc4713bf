#version 410 core
// Debris bins: one fragment per 16 x 16 tile of the output, naming the pieces
// that may touch a pixel of the tile in the composite: those whose reach
// comes near the tile, and, for tiles in the bottom 8 % of the frame, every
// live piece low enough to cast a floor shadow. A margin of a pixel keeps the
// set a superset of what the composite's own tests accept, so the binned
// composite gives the same pixels as the full loop. Pieces 24k .. 24k+23 are
// the bits of channel k, stored as exact integers in a float.
uniform sampler2D s0Tex, s1Tex, s2Tex, s3Tex;
uniform float lastDt, aspect;
uniform float mStretch, mExpand, mFlutA;
uniform vec2 outSize;  // the composite's viewport, pixels
out vec4 fragColor;

const float DCAM = 2.0;
const float kTile = 16.0;

void main()
{
	vec2 tile = floor(gl_FragCoord.xy);
	// Pixel centres of the tile in uv, one pixel wider on every side.
	vec2 lo = (tile * kTile - 0.5) / outSize;
	vec2 hi = (tile * kTile + kTile + 0.5) / outSize;
	vec2 loP = vec2(lo.x * aspect, lo.y), hiP = vec2(hi.x * aspect, hi.y);
	vec2 C = vec2(aspect * 0.5, 0.5);
	float pixel = 1.0 / outSize.y;
	uint words[4] = uint[4](0u, 0u, 0u, 0u);
	for (int i = 0; i < 96; ++i)
	{
		ivec2 texel = ivec2(i, 0);
		float life = texelFetch(s1Tex, texel, 0).x;
		if (life <= 0.0) continue;
		vec4 s0 = texelFetch(s0Tex, texel, 0);
		float size = texelFetch(s2Tex, texel, 0).x;
		float z = texelFetch(s3Tex, texel, 0).x;
		float persp = DCAM / max(DCAM + z, 0.35);
		vec2 cp = C + (vec2(s0.x * aspect, s0.y) - C) * persp;
		float spd = length(vec2(s0.z * aspect, s0.w) * persp);
		float ext = size * persp * (1.0 + mStretch * spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 + spd * lastDt * 1.5;
		vec2 nearest = clamp(cp, loP, hiP);
		bool reaches = length(cp - nearest) <= ext * 1.001 + pixel;
		bool shadows = s0.y - 0.03 < 0.2 && lo.y < 0.08;
		if (reaches || shadows) words[i / 24] |= 1u << uint(i % 24);
	}
	fragColor = vec4(float(words[0]), float(words[1]), float(words[2]), float(words[3]));
}
