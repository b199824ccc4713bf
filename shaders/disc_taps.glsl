#version 410 core
// The inertia disc's taps: the spring displacement (ba of the physics field)
// alone in a two-channel half-float target of the field's size. Half to half
// keeps every bit, and filtering is per channel, so each disc read of this
// copy is the read of the physics field with half the channels to fetch.
uniform sampler2D physTex;  // rg body velocity, ba spring displacement
out vec4 fragColor;

void main()
{
	fragColor = vec4(texelFetch(physTex, ivec2(gl_FragCoord.xy), 0).ba, 0.0, 1.0);
}
