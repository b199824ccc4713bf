#version 410 core
// The mask blur as drawn before its "Full Frame" shortcut, kept as the
// reference the fast text is compared with (FX_FIELDS_REFERENCE): every tap
// taken whatever the mask.
// Separable blur of the mask coverage, run once per axis. The horizontal run
// blurs r into g (small) and b (large); the vertical run blurs those on, so
// after both g and b hold the two-dimensional blurs while r and a pass through.
//   small: 9 taps, sigma 2 texels; large: 15 taps 3 texels apart, sigma 12.
uniform sampler2D src;
uniform vec2 dir;          // one texel along the blur axis
uniform float passIndex;   // 0 horizontal, 1 vertical
in vec2 uv;
out vec4 fragColor;

void main()
{
	vec4 c = texture(src, uv);
	bool horizontal = passIndex < 0.5;

	float smallBlur = 0.0;
	float smallWeight = 0.0;
	for (int i = -4; i <= 4; ++i)
	{
		float w = exp(-float(i * i) / 8.0);
		vec4 t = texture(src, uv + dir * float(i));
		smallBlur += w * (horizontal ? t.r : t.g);
		smallWeight += w;
	}

	float largeBlur = 0.0;
	float largeWeight = 0.0;
	for (int i = -7; i <= 7; ++i)
	{
		float w = exp(-float(i * i) / 32.0);
		vec4 t = texture(src, uv + dir * float(3 * i));
		largeBlur += w * (horizontal ? t.r : t.b);
		largeWeight += w;
	}

	fragColor = vec4(c.r, smallBlur / smallWeight, largeBlur / largeWeight, c.a);
}
