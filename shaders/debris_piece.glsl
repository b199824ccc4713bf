#version 410 core
// Debris piece pass: one fragment per piece (x) and row (y) of the piece
// values texture, 96 x DEBRIS_PIECE_ROWS, RGBA32F. Each piece's values that
// do not depend on the pixel are computed here once a frame, with its tight
// reach, for the bin pass and the composite to fetch. The piece values text
// is assembled after the version line.
out vec4 fragColor;

void main()
{
	ivec2 at = ivec2(gl_FragCoord.xy);
	DebrisPiece v = debrisPieceValues(at.x);
	v.reach = debrisTightReach(v);
	fragColor = debrisPieceRow(v, at.y);
}
