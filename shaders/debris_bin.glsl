#version 410 core
// Debris bins: one fragment per `binTile` x `binTile` tile of the output,
// naming the pieces that may touch a pixel of the tile in the composite: those
// whose general reach comes near the tile and whose tight reach (the radius
// beyond which their coverage stays below the composite's cut, from the piece
// pass) does too. A margin of a pixel keeps the set a superset of what the
// composite's own tests accept, so the binned composite gives the same pixels
// as the full loop. One more row above the tiles names, for the bottom 8 % of
// the frame, every live piece low enough to cast a floor shadow: the
// composite takes those shadows in a short loop of their own, not in the full
// body of every piece on the floor: those near enough to the column for
// their shadow not to be zero there. Pieces 24k .. 24k+23 are the bits of
// channel k, stored as exact integers in a float. The piece values text is
// assembled after the version line.
uniform vec2 outSize;  // the composite's viewport, pixels
const int binTile = DEBRIS_BIN_TILE;  // known when compiled
out vec4 fragColor;
// e^-x is below the smallest float beyond x = 104 (zero, not rounded up);
// the composite's own exponent differs from this bound by its rounding only.
const float kShadowZero = 110.0;

void main()
{
	vec2 tile = floor(gl_FragCoord.xy);
	float side = float(binTile);
	// Pixel centres of the tile in uv, one pixel wider on every side.
	vec2 lo = (tile * side - 0.5) / outSize;
	vec2 hi = (tile * side + side + 0.5) / outSize;
	vec2 loP = vec2(lo.x * aspect, lo.y), hiP = vec2(hi.x * aspect, hi.y);
	float pixel = 1.0 / outSize.y;
	bool shadowRow = tile.y * side >= outSize.y;  // the row above the tiles
	uint words[4] = uint[4](0u, 0u, 0u, 0u);
	for (int i = 0; i < 96; ++i)
	{
		vec4 general = texelFetch(pieceTex, ivec2(i, 0), 0);  // centre, reach, life
		if (general.w <= 0.0) continue;
		vec4 tight = texelFetch(pieceTex, ivec2(i, DEBRIS_PIECE_ROWS - 1), 0);  // centre, reach, height
		bool reaches = length(general.xy - clamp(general.xy, loP, hiP)) <= general.z * 1.001 + pixel &&
		               length(tight.xy - clamp(tight.xy, loP, hiP)) <= tight.z + pixel;
		bool shadows = tight.w - 0.03 < 0.2;
		if (shadowRow && shadows)
		{
			// A piece whose shadow's Gaussian is zero in float at every pixel
			// of the column is left out: the largest shadow stays the same.
			float birthSize = texelFetch(pieceTex, ivec2(i, 1), 0).w;
			float dx = max(max(loP.x - general.x, general.x - hiP.x), 0.0);
			shadows = dx * dx <= kShadowZero * max(birthSize * birthSize * 2.0, 1e-6);
		}
		if (shadowRow ? shadows : reaches) words[i / 24] |= 1u << uint(i % 24);
	}
	fragColor = vec4(float(words[0]), float(words[1]), float(words[2]), float(words[3]));
}
