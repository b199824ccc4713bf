// Debris piece values: everything the composite needs of a piece that does not
// depend on the pixel (its projection, sizes, life terms, flutter, blur,
// orientation with its sines and cosines, normal and lighting terms, variety,
// depth factors, the shape's own constants and the colour it takes from the
// centre of its tile), and its tight reach. Assembled after the version line
// of the piece pass, the bin pass and the composite: the piece pass writes
// these once per frame into a 96 x DEBRIS_PIECE_ROWS float texture, the
// others fetch them; the composite's full loop computes them per pixel with
// the very same expressions, so both give the same bits.
uniform sampler2D atlasTex;  // 12 x 8 tiles of birth snapshots
uniform sampler2D s0Tex, s1Tex, s2Tex, s3Tex;
uniform sampler2D pieceTex;  // the piece pass's output
uniform float lastDt, aspect, ptime;
uniform float mLife, mStretch, mExpand, mTwinkle, mAdditive, mQuant, mFlutA, mFlutW;
uniform int mShape;

const float DCAM = 2.0;  // camera distance in front of the performer, frame heights
const vec3 Lk = vec3(-0.4472, 0.6202, 0.6202);  // the key light of the relief shading
const vec3 kView = vec3(0.0, 0.0, 1.0);
const int DEBRIS_PIECE_ROWS = 10;
// A piece whose coverage cannot exceed this at a pixel is left out of that
// pixel's tile: the composite drops it below 0.001 anyway (a fifth of margin
// for the bound's own rounding).
const float kCoverageCut = 0.0008;

float h21(float a, float b)
{
	vec2 p = fract(vec2(a, b) * vec2(123.34, 456.21));
	p += dot(p, p + 45.32);
	return fract(p.x * p.y);
}

vec3 unpm(vec4 c, vec3 d) { return c.a > 1e-3 ? c.rgb / c.a : d; }

float satan(float y, float x) { return abs(x) + abs(y) < 1e-20 ? 0.0 : atan(y, x); }

vec4 atlasAt(vec2 tile, vec2 q) { return texture(atlasTex, (tile + q) / vec2(12.0, 8.0)); }

struct DebrisPiece {
	vec2 cp;        // projected centre, aspect space
	float ext;      // the reach of the general test
	float life;
	vec2 e;         // direction of travel (a shape's default when still)
	float spd;      // projected speed
	float sz0;      // projected birth size
	float sz;       // the size at this life
	float blurLen;  // one frame of shutter, in sizes
	float flx;      // the flutter's sideways offset
	float z;
	float ca, sa, fore, ph;
	vec3 n;
	float dif;
	float backside, endB, variety, nearFloor;
	float dofF;     // the depth of field's factor on the coverage
	float dim;      // far pieces are dimmer (used for z above 0)
	float fade;     // the fade at the end of life and under blur
	float highlight;  // the key light's highlight on a shiny face
	vec4 shapeA;    // the shape's own constants (below)
	vec4 shapeC;    // the colour a shape takes from the centre of its tile
	vec2 snap;      // the grid-snapped centre (mQuant)
	float squeeze;  // 1 - 1 / (1 + blurLen)
	float posY;     // the height of the piece, for the floor
	vec2 centre;    // where the shape is drawn around
	float reach;    // beyond it from `centre` the coverage stays below kCoverageCut
	float spare;
};

// An upper bound of the coverage a piece can reach at distance d from where
// its shape is drawn: the shape's own coverage beyond that radius, the end of
// life's blob, then the depth and fade factors, all of which only shrink it.
float debrisCoverageBound(DebrisPiece v, float d)
{
	float scale = v.sz * (1.0 + v.blurLen);  // the squeeze only brings a pixel nearer
	if (!(scale > 1e-7)) return 1e9;
	float r = d / scale;                    // at most the local radius |l| (and |lf|)
	float s = 1e9;                          // no bound: the general reach decides
	if (mShape == 0) s = r >= 0.95 ? 0.0 : 1.0;       // flake: radius at most 0.94
	else if (mShape == 1) s = r >= 0.83 ? 0.0 : 1.0;  // polygon: at most 0.82
	else if (mShape == 2) s = r >= 1.01 ? 0.0 : 1.0;  // leaf: inside the unit circle
	else if (mShape == 3)
	{
		float rq = d / (v.sz * v.shapeA.x);  // the droplet's own stretched radius
		s = rq >= 1.01 ? 0.0 : 1.0;
	}
	else if (mShape == 4)
	{
		// Three lobes, the outer two at most 0.45 from the centre.
		float a = max(r - 0.45, 0.0), b = max(r - 0.4, 0.0);
		s = r < 0.45 ? 1e9 : 0.32 * (exp(-r * r * 2.2) + 0.7 * exp(-a * a * 3.0) + 0.6 * exp(-b * b * 3.5));
		s /= v.shapeC.x;  // a gas keeps its mass over a bigger area
	}
	else if (mShape == 6)
	{
		// A streak from -len to 0.3 len along its travel, a Gaussian across.
		float rq = d / v.sz, len = v.shapeA.x;
		s = rq >= len ? exp(-6.0 * (rq * rq - len * len)) : 1e9;
	}
	else if (mShape == 7) s = r >= 1.01 ? 0.0 : 1.0;  // grain: radius 1
	else if (mShape == 8) s = r >= 1.0 ? 0.0 : 1.0;   // pixel block: corner at 0.99
	if (mShape == 5) return 1e9;                      // a light point's halo reaches far
	float blob = exp(-r * r * 1.6) * 0.85;
	float k = v.endB;
	float m = ((1.0 - k) * s + k * (min(s, blob) + blob * 0.35)) * (1.0 - 0.85 * k);
	return m * v.dofF * v.fade;
}

DebrisPiece debrisPieceValues(int i)
{
	DebrisPiece v;
	vec2 C = vec2(aspect * 0.5, 0.5);
	ivec2 texel = ivec2(i, 0);
	vec4 s0 = texelFetch(s0Tex, texel, 0);
	vec4 s1 = texelFetch(s1Tex, texel, 0);
	vec4 s2 = texelFetch(s2Tex, texel, 0);
	vec4 s3 = texelFetch(s3Tex, texel, 0);
	float z = s3.x;
	float persp = DCAM / max(DCAM + z, 0.35);  // nearer pieces are bigger
	vec2 cp = C + (vec2(s0.x * aspect, s0.y) - C) * persp;
	vec2 vP = vec2(s0.z * aspect, s0.w) * persp;
	float spd = length(vP);
	float sz0 = s2.x * persp;
	v.cp = cp;
	v.ext = sz0 * (1.0 + mStretch * spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 + spd * lastDt * 1.5;
	float life = s1.x;
	v.life = life;
	v.spd = spd;
	v.sz0 = sz0;
	v.z = z;
	v.posY = s0.y;

	float fi = float(i);
	float age = (1.0 - life) * mLife;
	float ph = s2.y;
	float endB = 1.0 - smoothstep(0.0, 0.5, life);  // melts into a blur at the end
	float sz = sz0 * (1.0 + mExpand * (1.0 - life)) * (1.0 + 0.35 * endB);
	v.ph = ph;
	v.endB = endB;
	v.sz = sz;

	vec2 fl = vec2(mFlutA / max(mFlutW, 1e-3) * sin(mFlutW * age + ph), 0.0) * persp;
	v.flx = fl.x;

	// One frame of shutter squeezes the shape along its travel.
	float blurLen = spd * lastDt * 0.5 / max(sz, 1e-4);
	v.blurLen = blurLen;
	v.e = spd > 1e-4 ? vP / spd : (mShape == 6 ? vec2(0.0, 1.0) : vec2(0.0, -1.0));
	v.squeeze = 1.0 - 1.0 / (1.0 + blurLen);
	float q = max(sz, 0.004);
	v.snap = (floor(cp / q) + 0.5) * q;

	float ang = s1.z + (mFlutW > 0.0 ? 0.7 * sin(mFlutW * age + ph * 1.3) : 0.0);
	float tilt = s3.z + (mFlutW > 0.0 ? 0.9 * sin(mFlutW * 0.7 * age + ph) : 0.0);
	float ct = cos(tilt);
	v.fore = max(abs(ct), mShape == 2 ? 0.38 : 0.2);  // edge-on pieces are foreshortened
	v.ca = cos(ang);
	v.sa = sin(ang);
	v.n = normalize(vec3(v.ca * sin(tilt), v.sa * sin(tilt), ct));
	v.dif = abs(dot(v.n, Lk));
	v.backside = ct < 0.0 ? 0.62 : 1.0;
	v.highlight = 0.8 * pow(max(dot(reflect(-Lk, v.n), kView), 0.0), 40.0);
	v.nearFloor = exp(-max(s0.y - 0.03, 0.0) * 10.0);
	v.variety = 0.72 + 0.56 * fract(ph * 3.17);

	float dof = clamp(abs(z) * 0.35, 0.0, 0.6);
	v.dofF = 1.0 - dof * 0.35;
	v.dim = 1.0 - clamp(z * 0.18, 0.0, 0.45);
	v.fade = smoothstep(0.0, 0.3, life) / (1.0 + blurLen * 0.3);

	vec2 tile = vec2(float(i % 12), float(i / 12));
	v.shapeA = vec4(0.0);
	v.shapeC = vec4(0.0);
	if (mShape == 1)
	{
		float nn = 3.0 + floor(fract(ph * 0.37) * 3.0);  // 3 to 5 sides
		v.shapeA = vec4(cos(3.14159 / nn), 6.28318 / nn, 3.14159 / nn, 0.0);
	}
	else if (mShape == 3)
	{
		v.shapeA.x = 1.0 + mStretch * spd * 8.0 + blurLen;
		v.shapeC = vec4(unpm(atlasAt(tile, vec2(0.5)), vec3(0.6)), 0.0);
	}
	else if (mShape == 4)
	{
		float rot = age * (0.6 + 0.4 * fract(ph));
		vec2 o1 = vec2(cos(ph + rot), sin(ph + rot)) * 0.45;
		vec2 o2 = vec2(cos(ph * 1.7 - rot), sin(ph * 1.7 - rot)) * 0.4;
		v.shapeA = vec4(o1, o2);
		v.shapeC.x = pow(1.0 + mExpand * (1.0 - life), 2.0);
	}
	else if (mShape == 5)
	{
		float tw = 0.55 + 0.45 * sin(ptime * (14.0 + 10.0 * fract(ph)) + ph * 5.0);
		v.shapeA.x = mix(1.0, tw, mTwinkle);
		v.shapeC = vec4(mix(unpm(atlasAt(tile, vec2(0.5)), vec3(1.0)), vec3(1.0), 0.35) * 1.6, 1.0);
	}
	else if (mShape == 6)
	{
		v.shapeA.x = 1.0 + mStretch * spd * 14.0 + blurLen;
		v.shapeA.y = mix(1.0, 0.7 + 0.3 * sin(ptime * 30.0 + ph * 7.0), mTwinkle);
		float cool = smoothstep(0.0, 1.0, age / max(mLife, 1e-3));
		vec3 hot = mix(unpm(atlasAt(tile, vec2(0.5)), vec3(1.0, 0.7, 0.3)), vec3(1.0, 0.95, 0.8), 0.4) * 1.8;
		v.shapeC = vec4(mix(hot, vec3(1.0, 0.35, 0.08), cool * 0.6), 1.0);
	}
	else if (mShape == 7)
	{
		v.shapeC = vec4(unpm(atlasAt(tile, vec2(0.5)), vec3(0.7)) * (0.8 + 0.4 * h21(fi, 3.0)), 1.0);
	}
	else if (mShape == 8)
	{
		// Blinking out in about 18 % of the 1/15-second slots.
		v.shapeA.x = h21(fi, floor(ptime * 15.0)) < 0.18 ? 1.0 : 0.0;
	}

	v.centre = mQuant > 0.5 ? v.snap : cp + vec2(v.flx, 0.0);
	v.spare = 0.0;
	v.reach = 1e9;
	return v;
}

// The radius around `centre` beyond which the bound stays below the cut (it
// falls with the distance), found by halving; 1e9 when there is none within
// reach of the general test, -1 for a blinking pixel block.
float debrisTightReach(DebrisPiece v)
{
	if (mShape == 8 && v.shapeA.x > 0.5) return -1.0;
	float hi = v.ext * 2.0 + 1e-3;
	if (debrisCoverageBound(v, hi) > kCoverageCut) return 1e9;
	float lo = 0.0;
	for (int k = 0; k < 24; ++k)
	{
		float mid = 0.5 * (lo + hi);
		if (debrisCoverageBound(v, mid) > kCoverageCut) lo = mid;
		else hi = mid;
	}
	return hi * 1.01;
}

vec4 debrisPieceRow(DebrisPiece v, int row)
{
	if (row == 0) return vec4(v.cp, v.ext, v.life);
	if (row == 1) return vec4(v.e, v.spd, v.sz0);
	if (row == 2) return vec4(v.sz, v.blurLen, v.flx, v.z);
	if (row == 3) return vec4(v.ca, v.sa, v.fore, v.ph);
	if (row == 4) return vec4(v.n, v.dif);
	if (row == 5) return vec4(v.backside, v.endB, v.variety, v.nearFloor);
	if (row == 6) return vec4(v.dofF, v.dim, v.fade, v.highlight);
	if (row == 7) return v.shapeA;
	if (row == 8) return v.shapeC;
	return vec4(v.centre, v.reach, v.posY);
}

DebrisPiece debrisFetchPiece(int i)
{
	DebrisPiece v;
	vec4 r0 = texelFetch(pieceTex, ivec2(i, 0), 0);
	vec4 r1 = texelFetch(pieceTex, ivec2(i, 1), 0);
	vec4 r2 = texelFetch(pieceTex, ivec2(i, 2), 0);
	vec4 r3 = texelFetch(pieceTex, ivec2(i, 3), 0);
	vec4 r4 = texelFetch(pieceTex, ivec2(i, 4), 0);
	vec4 r5 = texelFetch(pieceTex, ivec2(i, 5), 0);
	vec4 r6 = texelFetch(pieceTex, ivec2(i, 6), 0);
	vec4 r9 = texelFetch(pieceTex, ivec2(i, 9), 0);
	v.cp = r0.xy; v.ext = r0.z; v.life = r0.w;
	v.e = r1.xy; v.spd = r1.z; v.sz0 = r1.w;
	v.sz = r2.x; v.blurLen = r2.y; v.flx = r2.z; v.z = r2.w;
	v.ca = r3.x; v.sa = r3.y; v.fore = r3.z; v.ph = r3.w;
	v.n = r4.xyz; v.dif = r4.w;
	v.backside = r5.x; v.endB = r5.y; v.variety = r5.z; v.nearFloor = r5.w;
	v.dofF = r6.x; v.dim = r6.y; v.fade = r6.z; v.highlight = r6.w;
	v.shapeA = texelFetch(pieceTex, ivec2(i, 7), 0);
	v.shapeC = texelFetch(pieceTex, ivec2(i, 8), 0);
	v.centre = r9.xy; v.reach = r9.z; v.posY = r9.w;
	v.squeeze = 1.0 - 1.0 / (1.0 + v.blurLen);
	float q = max(v.sz, 0.004);
	v.snap = (floor(v.cp / q) + 0.5) * q;
	v.spare = 0.0;
	return v;
}
