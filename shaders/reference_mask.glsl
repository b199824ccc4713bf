#version 410 core
// Mask pass: per field texel, the subject's coverage and the picture's
// luminance from four samples at the centres of the texel's quadrants.
//   r = mean mask, a = mean luminance times alpha; g and b are left to the blur.
uniform sampler2D inputTexture;
uniform vec2 maxUV;       // picture part of the input texture
uniform vec2 fieldTexel;  // one field texel in uv
uniform float maskMode;   // 0 alpha matte, 1 luma key, 2 whole frame
uniform float lumaKey;
in vec2 uv;
out vec4 fragColor;

const vec3 kLuma = vec3(0.299, 0.587, 0.114);

void main()
{
	vec2 o = 0.25 * fieldTexel;
	int mode = int(maskMode + 0.5);
	float m = 0.0;
	float l = 0.0;
	for (int k = 0; k < 4; ++k)
	{
		vec2 tap = uv + vec2((k & 1) == 0 ? -o.x : o.x, k < 2 ? -o.y : o.y);
		vec4 c = texture(inputTexture, clamp(tap, 0.0, 1.0) * maxUV);
		vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
		float y = dot(s, kLuma);
		float mm = c.a;
		if (mode == 1)
			mm = c.a >= 1e-4 ? smoothstep(lumaKey - 0.04, lumaKey + 0.04, y) : 0.0;
		else if (mode == 2)
			mm = 1.0;
		m += mm;
		l += y * c.a;
	}
	fragColor = vec4(m * 0.25, 0.0, 0.0, l * 0.25);
}
