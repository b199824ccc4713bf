// Read side of the cell pre-pass: one texel per cell, the cell fxCellOrigin
// in texel (0, 0). The grid covers every cell a pixel can reach; the clamp only
// keeps a fetch defined whatever the coordinate.
uniform sampler2D fxCellField;
uniform vec2 fxCellOrigin;

vec4 fxCellFetch(vec2 cid)
{
	ivec2 k = clamp(ivec2(cid - fxCellOrigin), ivec2(0), textureSize(fxCellField, 0) - 1);
	return texelFetch(fxCellField, k, 0);
}
