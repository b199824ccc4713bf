#version 410 core
// Where the spring's displacement can move the picture, by blocks of 8 x 8
// field texels, so the main pass draws the 9-tap disc only there. Two runs of
// this text:
//   without INERTIA_TILES_SPREAD, per block: 1 when any of its texels has a
//     displacement component of `still` or more (or one that is not finite);
//   with it, per block: 1 when any block within `reach` blocks along each axis
//     has 1, so a pixel drawn without the disc is one whose disc could only
//     have read displacements below `still`.
// Below `still` on both axes the disc's mean stays below the rest ramp's start
// (a length under sqrt(2) times `still`), where the ramp scales it to exactly
// nothing: the pixel takes the very coordinate it has without the disc.
//   r = 1 or 0, g = b = 0, a = 1.
uniform sampler2D src;  // first run: the physics state (ba displacement); second: the first run's blocks
uniform float still;    // displacement (uv) below which a texel cannot move a pixel
uniform vec2 reach;     // blocks to look across, along x and y (second run)
out vec4 fragColor;

const int kBlock = 8;

void main()
{
	ivec2 block = ivec2(gl_FragCoord.xy);
	ivec2 last = textureSize(src, 0) - 1;
	float moves = 0.0;
#ifndef INERTIA_TILES_SPREAD
	for (int y = 0; y < kBlock; ++y)
		for (int x = 0; x < kBlock; ++x)
		{
			vec2 d = texelFetch(src, min(block * kBlock + ivec2(x, y), last), 0).ba;
			// Written so that a displacement that is not a number counts as moving.
			if (!(abs(d.x) < still && abs(d.y) < still)) moves = 1.0;
		}
#else
	ivec2 r = ivec2(reach);
	for (int y = -r.y; y <= r.y; ++y)
		for (int x = -r.x; x <= r.x; ++x)
			moves = max(moves, texelFetch(src, clamp(block + ivec2(x, y), ivec2(0), last), 0).r);
#endif
	fragColor = vec4(moves, 0.0, 0.0, 1.0);
}
