#version 410 core
// Separable blur of the mask coverage, run once per axis. The horizontal run
// blurs r into g (small) and b (large); the vertical run blurs those on, so
// after both g and b hold the two-dimensional blurs while r and a pass through.
//   small: 9 taps, sigma 2 texels; large: 15 taps 3 texels apart, sigma 12.
// With MASK_WHOLE_FRAME defined (the program drawn under "Full Frame") the
// coverage is 1 at every texel: each blur of it is the sum of its weights
// times 1 over the same sum, exactly 1, so only the texel's own sample is
// taken. The taps sit near texel centres but are filtered on purpose: a
// texelFetch there differs in the last bits from what the filter returns.
uniform sampler2D src;
uniform vec2 dir;          // one texel along the blur axis
uniform float passIndex;   // 0 horizontal, 1 vertical
in vec2 uv;
out vec4 fragColor;

void main()
{
	vec4 c = texture(src, uv);
#ifdef MASK_WHOLE_FRAME
	fragColor = vec4(c.r, 1.0, 1.0, c.a);
#else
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
#endif
}
