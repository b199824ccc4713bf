#version 410 core
// The physics pass's paired taps: per field texel, the values the physics
// pass samples together at one place, copied exactly (texelFetch, half float
// in and out), so one filtered fetch there gives what two gave:
//   location 0 -> (mask field g, mask field a, last spring state b, a):
//                 the tracking signal now and one frame before
//   location 1 -> (last body velocity r, g, mask field g, 0):
//                 what a neighbour lends and how much it counts
uniform sampler2D fieldTex;  // mask field: g small blur, a luminance
uniform sampler2D physTex;   // last frame's (body velocity, displacement)
uniform sampler2D physVTex;  // last frame's (spring velocity, small blur, luminance)
layout(location = 0) out vec4 signalTaps;
layout(location = 1) out vec4 neighbourTaps;

void main()
{
	ivec2 p = ivec2(gl_FragCoord.xy);
	vec4 f = texelFetch(fieldTex, p, 0);
	vec4 body = texelFetch(physTex, p, 0);
	vec4 spring = texelFetch(physVTex, p, 0);
	signalTaps = vec4(f.g, f.a, spring.b, spring.a);
	neighbourTaps = vec4(body.r, body.g, f.g, 0.0);
}
