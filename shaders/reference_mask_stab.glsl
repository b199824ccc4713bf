#version 410 core
// Mask stabiliser: steadies the blurred mask field over time. Each channel
// takes at least `amin` of the new value; a change above 0.06 raises the
// share and one of 0.35 or more is taken at once, so only the small flicker of
// a key's edges is smoothed, never real movement.
uniform sampler2D curTex;   // this frame's blurred field
uniform sampler2D prevTex;  // last frame's stabilised field
uniform float amin;
uniform float warm;         // 0 while the history is not yet valid
in vec2 uv;
out vec4 fragColor;

void main()
{
	vec4 c = texture(curTex, uv);
	vec4 p = texture(prevTex, uv);
	vec4 a = clamp(amin + smoothstep(0.06, 0.35, abs(c - p)), 0.0, 1.0);
	fragColor = warm > 0.5 ? mix(p, c, a) : c;
}
