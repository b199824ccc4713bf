#version 410 core
// Inertia low-pass for large outputs: the spring displacement averaged over a
// 9-tap golden-angle disc (circular in output pixels), once per field texel
// instead of once per output pixel.
//   rg = low-passed displacement in uv, b = 0, a = 1.
uniform sampler2D physTex;  // rg body velocity, ba spring displacement
uniform float aspYX;        // output height / width
in vec2 uv;
out vec4 fragColor;

void main()
{
	vec2 sum = vec2(0.0);
	float weightSum = 0.0;
	for (int k = 0; k < 9; ++k)
	{
		float angle = 2.39996 * float(k);
		float radius = k == 0 ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
		vec2 offset = vec2(cos(angle) * radius * aspYX, sin(angle) * radius);
		float w = k == 0 ? 2.0 : 1.0;
		sum += w * texture(physTex, clamp(uv + offset, 0.0, 1.0)).ba;
		weightSum += w;
	}
	fragColor = vec4(sum / weightSum, 0.0, 1.0);
}
