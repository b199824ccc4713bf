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

#ifdef FX_SLOT_FETCH
// Read side of the slot pre-pass: each layer's window of slots side by side,
// x its first column, y and z its width and height less one (powers of two
// less one). A slot's texel is its id masked to the window: ids a window apart
// share a texel, and the window is wider than the slots any pixel reads.
uniform sampler2D fxSlotField;
uniform vec4 fxSlotWindow[FX_SLOT_LAYERS];

vec4 fxSlotFetch(int layer, vec2 sid)
{
	ivec3 w = ivec3(fxSlotWindow[layer].xyz);
	ivec2 k = ivec2(sid) & w.yz;
	return texelFetch(fxSlotField, ivec2(w.x + k.x, k.y), 0);
}
#endif
