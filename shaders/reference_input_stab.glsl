#version 410 core
// Input stabiliser: steadies the alpha of the input picture over time, over
// the whole input texture. Colour is not smoothed: it comes from this frame
// wherever the pixel is at least faintly visible, and from the last frame
// where it has all but vanished, so a fading edge keeps its colour.
uniform sampler2D inputTexture;  // the host's picture, premultiplied
uniform sampler2D prevTex;       // last frame's stabilised picture
uniform float amin;
uniform float warm;              // 0 while the history is not yet valid
in vec2 uv;
out vec4 fragColor;

void main()
{
	vec4 c = texture(inputTexture, uv);
	vec4 p = texture(prevTex, uv);
	float k = clamp(amin + smoothstep(0.1, 0.45, abs(c.a - p.a)), 0.0, 1.0);
	float alpha = warm > 0.5 ? mix(p.a, c.a, k) : c.a;
	vec3 straight = vec3(0.0);
	if (c.a > 0.02)
		straight = c.rgb / c.a;
	else if (p.a > 1e-3)
		straight = p.rgb / p.a;
	fragColor = vec4(straight * alpha, alpha);
}
