
// The cell pre-pass's entry: one fragment per cell, the cell fxCellOrigin at
// the target's corner. The cell ids are whole numbers, exactly those the main
// pass computes, so each texel holds the bits the main pass would compute.
uniform vec2 fxCellOrigin;

void main()
{
	fragColor = cellValue(fxCellOrigin + floor(gl_FragCoord.xy));
}
