#version 410 core
// Debris atlas: 12 x 8 tiles of 32 x 32 texels, piece i in column i mod 12,
// row i / 12 from the bottom. A piece born this frame gets a snapshot of the
// effect picture around its birth point (a square on screen of half-side
// `size`); every other tile is copied from the previous atlas.
uniform sampler2D fxTex;      // the effect picture, premultiplied
uniform sampler2D prevAtlas;  // the atlas of the current half
uniform sampler2D s0Tex;      // the new state: position
uniform sampler2D s2Tex;      // the new state: size, spawned
uniform float aspect;
in vec2 uv;
out vec4 fragColor;

const vec2 kTiles = vec2(12.0, 8.0);

void main()
{
	ivec2 tile = ivec2(floor(uv * kTiles));
	int i = tile.y * 12 + tile.x;
	vec4 s2 = texelFetch(s2Tex, ivec2(i, 0), 0);
	if (s2.z < 0.5)
	{
		fragColor = texelFetch(prevAtlas, ivec2(gl_FragCoord.xy), 0);
		return;
	}
	vec2 loc = fract(uv * kTiles) * 2.0 - 1.0;
	vec2 c = texelFetch(s0Tex, ivec2(i, 0), 0).xy;
	fragColor = texture(fxTex, c + loc * s2.x * vec2(1.0 / aspect, 1.0));
}
