#version 410 core
// Mask stabiliser: steadies the blurred mask field over time. Each channel
// takes at least `amin` of the new value; a change above 0.06 raises the
// share and one of 0.35 or more is taken at once, so only the small flicker of
// a key's edges is smoothed, never real movement.
//
// With MASK_STAB_TAPS defined it also writes the physics pass's paired taps
// (what shaders/physics_taps.glsl copies, in its layout) at locations 1 and 2:
// the field's values as the value just computed, which the half-float targets
// round as they round the field itself, and last frame's physics state
// fetched exactly, so the taps hold the bits a copy of the stored field gives.
uniform sampler2D curTex;   // this frame's blurred field
uniform sampler2D prevTex;  // last frame's stabilised field
uniform float amin;
uniform float warm;         // 0 while the history is not yet valid
in vec2 uv;
#ifdef MASK_STAB_TAPS
uniform sampler2D physTex;   // last frame's (body velocity, displacement)
uniform sampler2D physVTex;  // last frame's (spring velocity, small blur, luminance)
layout(location = 0) out vec4 fragColor;
layout(location = 1) out vec4 signalTaps;
layout(location = 2) out vec4 neighbourTaps;
#else
out vec4 fragColor;
#endif

void main()
{
	vec4 c = texture(curTex, uv);
	vec4 p = texture(prevTex, uv);
	vec4 a = clamp(amin + smoothstep(0.06, 0.35, abs(c - p)), 0.0, 1.0);
	fragColor = warm > 0.5 ? mix(p, c, a) : c;
#ifdef MASK_STAB_TAPS
	ivec2 texel = ivec2(gl_FragCoord.xy);
	vec4 body = texelFetch(physTex, texel, 0);
	vec4 spring = texelFetch(physVTex, texel, 0);
	signalTaps = vec4(fragColor.g, fragColor.a, spring.b, spring.a);
	neighbourTaps = vec4(body.r, body.g, fragColor.g, 0.0);
#endif
}
