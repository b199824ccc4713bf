#version 410 core
// Plain copy: the reduced-scale picture scaled up by the target's linear filtering.
uniform sampler2D src;
in vec2 uv;
out vec4 fragColor;
void main()
{
	fragColor = texture(src, uv);
}
