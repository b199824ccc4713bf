
// The slot pre-pass's entry: the layers' windows side by side (see the read
// side), one fragment per texel. Each texel computes the one slot of its
// window's range whose id masks to it; the range starts a margin below the
// lowest slot any pixel reads, from the same drift the main pass computes.
// The ids are whole numbers, exactly those the main pass computes, so each
// texel holds the bits the main pass would compute.
uniform vec4 fxSlotWindow[FX_SLOT_LAYERS];
uniform vec2 fxSlotLow;  // the lowest coordinate any pixel reads, aspect space

const int kSlotMargin = 2;  // slots below the lowest: the GPU's rounding of the drift

void main()
{
	ivec2 t = ivec2(floor(gl_FragCoord.xy));
	fragColor = vec4(0.0);
	for (int layer = 0; layer < FX_SLOT_LAYERS; ++layer)
	{
		ivec3 w = ivec3(fxSlotWindow[layer].xyz);
		ivec2 k = ivec2(t.x - w.x, t.y);
		if (k.x >= 0 && k.x <= w.y && k.y <= w.z)
		{
			ivec2 lowest = ivec2(floor((fxSlotLow - fxSlotDrift(layer)) / fxSlotSize(layer))) - kSlotMargin;
			ivec2 sid = lowest + ((k - lowest) & w.yz);
			fragColor = fxSlotValue(layer, vec2(sid));
		}
	}
}
