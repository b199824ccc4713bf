#version 410 core
// Debris composite: every output pixel visits the 96 pieces, shapes each one
// it can reach by its material, lights it like a small object in the room,
// squeezes it along its motion, sorts it in front of or behind the performer
// by its depth, and lays everything over and under the effect picture in
// premultiplied alpha. Writes the finished colour of every pixel.
//
// The piece values text (its uniforms, helpers and DebrisPiece) is assembled
// after the version line. Two forms of one text:
// - the full loop (no define): every pixel visits all 96 pieces and computes
//   each piece's values itself;
// - with DEBRIS_FETCH_PIECES, a pixel fetches the values the piece pass wrote
//   once this frame, and with `useBins` on visits only the pieces its screen
//   tile may see (`binTex`, from the bin pass: pieces 24k .. 24k+23 as the
//   bits of channel k), in the same order.
// Both give the same bits: the same expressions, in the same order, on the
// same inputs; a piece a tile leaves out would have stayed below the
// coverage at which the loop drops it.
//
// Compiled with DEBRIS_SHAPES defined (bit k: shape k), the program holds the
// code of those shapes only, for materials of one of them: a GPU that runs
// both sides of every branch no longer pays for the others.
uniform sampler2D fxTex;     // the effect picture, premultiplied
uniform sampler2D binTex;
uniform float useBins;
uniform vec2 outSize;        // the viewport's size in pixels
const int binTile = DEBRIS_BIN_TILE;  // pixels per side of a bin's tile, known when compiled
// A program for some shapes (DEBRIS_SHAPES, a mask of them) keeps every branch
// on `mShape` and leaves only the other shapes' bodies empty: the values of
// its shapes leave their branch the way they do in the general program, so
// the arithmetic, and the pixels, are the same.
#ifndef DEBRIS_SHAPES
#define DEBRIS_SHAPES 511  // every shape
#endif
// A program for one shape (DEBRIS_SHAPE, its number) knows it when compiled:
// the branches of the others, and the parts of the body its shape never runs
// (the lighting of a glowing shape, a light point's halo), fall away whole.
#ifdef DEBRIS_SHAPE
#define SHAPE DEBRIS_SHAPE
#else
#define SHAPE mShape
#endif
// What a shape's program knows of its materials (1 when it does not know):
// whether a piece may be snapped to its grid, whether it may be lit like an
// object. The fetching programs draw with bins only.
#ifndef DEBRIS_SNAPPED
#define DEBRIS_SNAPPED 1
#endif
#ifndef DEBRIS_LIT
#define DEBRIS_LIT 1
#endif
const bool kMaySnap = DEBRIS_SNAPPED != 0, kMayLight = DEBRIS_LIT != 0;
#ifdef DEBRIS_FETCH_PIECES
#define kBinned true
#else
#define kBinned (useBins > 0.5)
#endif
in vec2 uv;
out vec4 fragColor;

DebrisPiece debrisPiece(int i)
{
#ifdef DEBRIS_FETCH_PIECES
	return debrisFetchPiece(i);
#else
	return debrisPieceValues(i);
#endif
}

// A piece's contact shadow on the floor at P (for pixels in the bottom 8 %
// of the frame, and pieces less than 0.2 above the floor line).
float floorShadowOf(vec2 P, DebrisPiece v)
{
	vec2 sp = vec2(P.x - v.cp.x, (P.y - 0.03) * 5.0);
	float alive = v.life >= 0.001 ? 1.0 : 0.0;
	return exp(-dot(sp, sp) / max(v.sz0 * v.sz0 * 2.0, 1e-6)) * exp(-max(v.posY - 0.03, 0.0) * 12.0) * alive * 0.5;
}

// The lowest piece left in a list of bits (pieces 24k .. 24k+23 in word k),
// taken off the list.
int takeLowestPiece(inout uvec4 left)
{
	int word = left.x != 0u ? 0 : left.y != 0u ? 1 : left.z != 0u ? 2 : 3;
	uint bits = left[word];
	left[word] = bits & (bits - 1u);
	return word * 24 + findLSB(bits);
}

void main()
{
	vec4 f = texture(fxTex, uv);
	vec2 P = vec2(uv.x * aspect, uv.y);
	vec4 front = vec4(0.0), back = vec4(0.0);
	float floorShadow = 0.0;
	vec3 glowF = vec3(0.0), glowB = vec3(0.0);
	bool shiny = SHAPE == 1 || SHAPE == 3 || SHAPE == 8;

	const float kAllPieces = 16777215.0;  // 24 bits set
	vec4 bins = vec4(kAllPieces);
	if (kBinned) bins = texelFetch(binTex, ivec2(uv * outSize) / binTile, 0);

	// Light bounced from the effect around this pixel and up from the floor,
	// the same for every piece: fetched once.
	vec3 env = vec3(0.0), floorBase = vec3(0.0);
	if (bins != vec4(0.0))
	{
		vec2 ox = vec2(0.05 / aspect, 0.0), oy = vec2(0.0, 0.05);
		vec4 envS = texture(fxTex, uv + ox) + texture(fxTex, uv - ox) + texture(fxTex, uv + oy) + texture(fxTex, uv - oy);
		env = unpm(envS * 0.25, vec3(0.0)) * min(envS.a * 0.25 + 0.15, 1.0);
		floorBase = unpm(texture(fxTex, vec2(uv.x, 0.04)), env) * 0.25;
	}

	// With bins the floor shadows come first, in a loop of their own over the
	// pieces the bins' top row names: the largest shadow is the same in any
	// order, and a piece on the floor costs its shadow, not its whole body.
	uvec4 low = uvec4(0u);
	if (kBinned && uv.y < 0.08)
		low = uvec4(texelFetch(binTex, ivec2(int(uv.x * outSize.x) / binTile, (int(outSize.y) + binTile - 1) / binTile), 0));
	while (low != uvec4(0u))
	{
		DebrisPiece v = debrisPiece(takeLowestPiece(low));
		if (v.posY - 0.03 < 0.2) floorShadow = max(floorShadow, floorShadowOf(P, v));
	}

	// One loop over the pieces left, lowest first: a GPU that runs a loop's
	// body once more for a group of pixels about to leave it pays that once,
	// not once per word.
	uvec4 left = uvec4(bins);
	while (left != uvec4(0u))
	{
		int i = takeLowestPiece(left);
		DebrisPiece v = debrisPiece(i);

		// Contact shadow on the floor, for pieces near it (the full loop).
		if (!kBinned && v.posY - 0.03 < 0.2 && uv.y < 0.08) floorShadow = max(floorShadow, floorShadowOf(P, v));

		vec2 dp0 = P - v.cp;
		if (dot(dp0, dp0) > v.ext * v.ext) continue;
		float life = v.life;
		if (life <= 0.0) continue;

		float ph = v.ph;
		float endB = v.endB;
		float sz = v.sz;
		float fore = v.fore;
		vec2 dp = dp0 - vec2(v.flx, 0.0);

		// One frame of shutter squeezes the shape along its travel.
		if (v.spd > 1e-4 && SHAPE != 3 && SHAPE != 6)
		{
			vec2 e = v.e;
			dp -= e * dot(dp, e) * v.squeeze;
		}
		if (kMaySnap && mQuant > 0.5) dp = P - v.snap;

		float ca = v.ca, sa = v.sa;
		vec2 l = vec2(ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y) / sz;
		vec2 lf = vec2(l.x / fore, l.y);

		vec3 n = v.n;
		float dif = v.dif;
		float backside = v.backside;

		vec2 tile = vec2(float(i % 12), float(i / 12));
		vec2 tuv = clamp(lf * 0.5 + 0.5, 0.02, 0.98);
		float m = 0.0;
		vec4 c = vec4(0.0);
		float emissive = 0.0, thick = 0.0;
		if (mShape == 0)
		{
#if DEBRIS_SHAPES & (1 << 0)
			// Irregular flake.
			float th = satan(lf.y, lf.x);
			float rr = 0.72 + 0.14 * sin(th * 3.0 + ph) + 0.08 * sin(th * 5.0 + ph * 1.7);
			float r = length(lf);
			m = 1.0 - smoothstep(rr - 0.06, rr, r);
			thick = smoothstep(rr - 0.12 - (1.0 - fore) * 0.25, rr - 0.04, r) * 0.35;
			c = atlasAt(tile, tuv);
#endif
		}
		else if (mShape == 1)
		{
#if DEBRIS_SHAPES & (1 << 1)
			// Faceted polygon of 3 to 5 sides; the cut edge catches light.
			float th = satan(lf.y, lf.x) + ph;
			float rp = v.shapeA.x / cos(mod(th, v.shapeA.y) - v.shapeA.z);
			float r = length(lf);
			m = 1.0 - smoothstep(0.82 * rp - 0.03, 0.82 * rp, r);
			thick = smoothstep(0.82 * rp - 0.1 - (1.0 - fore) * 0.35, 0.82 * rp - 0.02, r);
			c = atlasAt(tile, tuv);
			c.rgb += 0.3 * thick * c.a;
#endif
		}
		else if (mShape == 2)
		{
#if DEBRIS_SHAPES & (1 << 2)
			// Leaf with a midrib.
			float w = 0.42 * pow(max(1.0 - lf.y * lf.y, 0.0), 0.7);
			m = (1.0 - smoothstep(w - 0.05, w, abs(lf.x))) * (abs(lf.y) <= 1.0 ? 1.0 : 0.0);
			thick = smoothstep(w - 0.1, w - 0.02, abs(lf.x)) * 0.25;
			c = atlasAt(tile, tuv);
			c.rgb *= 0.85 + 0.3 * smoothstep(-0.4, 0.4, lf.x);
			c.rgb += vec3(0.12, 0.14, 0.05) * exp(-lf.x * lf.x * 90.0) * c.a;
#endif
		}
		else if (mShape == 3)
		{
#if DEBRIS_SHAPES & (1 << 3)
			// Droplet: a small clear sphere with a bright rim that reflects the room.
			vec2 e = v.e;
			vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
			q.x /= v.shapeA.x;
			float r = length(q);
			m = 1.0 - smoothstep(0.85, 1.0, r);
			vec3 body = v.shapeC.rgb;
			vec3 nd = vec3(q * 0.9, sqrt(max(1.0 - dot(q, q) * 0.81, 0.0)));
			float fr = pow(1.0 - nd.z, 3.0);
			vec3 col = mix(body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr);
			col += 1.6 * pow(max(dot(reflect(-Lk, nd), kView), 0.0), 50.0);
			c = vec4(col, 0.85 + 0.15 * fr);
			n = nd;
			dif = 1.0;
			backside = 1.0;
#else
			// The lighting inputs the droplet replaces keep their branch
			// here too, so they reach the lighting as in the general program.
			n = vec3(0.0, 0.0, 1.0);
			dif = 1.0;
			backside = 1.0;
#endif
		}
		else if (mShape == 4)
		{
#if DEBRIS_SHAPES & (1 << 4)
			// Gas puff: three soft lobes rolling around each other.
			vec2 o1 = v.shapeA.xy, o2 = v.shapeA.zw;
			float r = length(l);
			vec2 d1 = l - o1, d2 = l - o2;
			m = (exp(-r * r * 2.2) + 0.7 * exp(-dot(d1, d1) * 3.0) + 0.6 * exp(-dot(d2, d2) * 3.5)) * 0.32;
			c = vec4(unpm(atlasAt(tile, clamp(l * 0.15 + 0.5, 0.02, 0.98)), vec3(0.5)), 1.0);
			emissive = mAdditive;
#endif
		}
		else if (mShape == 5)
		{
#if DEBRIS_SHAPES & (1 << 5)
			// Light point: a core with a four-pointed cross.
			float r = length(l);
			m = (exp(-r * r * 14.0) +
			     (exp(-abs(l.x) * 22.0) * exp(-l.y * l.y * 1.5) + exp(-abs(l.y) * 22.0) * exp(-l.x * l.x * 1.5)) * 0.5) *
			    v.shapeA.x;
			c = v.shapeC;
			emissive = 1.0;
#endif
		}
		else if (mShape == 6)
		{
#if DEBRIS_SHAPES & (1 << 6)
			// Spark streak, cooling from white through orange to red.
			vec2 e = v.e;
			vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
			float len = v.shapeA.x;
			float along = clamp(q.x / len, -1.0, 0.3);
			m = exp(-q.y * q.y * 6.0) * smoothstep(-1.0, -0.2, along) * (1.0 - smoothstep(0.0, 0.3, q.x / len));
			m *= v.shapeA.y;
			c = v.shapeC;
			emissive = 1.0;
#endif
		}
		else if (mShape == 7)
		{
#if DEBRIS_SHAPES & (1 << 7)
			// Grain.
			m = 1.0 - smoothstep(0.7, 1.0, length(l));
			c = v.shapeC;
#endif
		}
		else
		{
#if DEBRIS_SHAPES & (1 << 8)
			// Pixel block, blinking out in about 18 % of the 1/15-second slots.
			if (v.shapeA.x > 0.5) continue;
			vec2 lq = dp / sz;
			float edge = max(abs(lq.x), abs(lq.y));
			m = edge <= 0.7 ? 1.0 : 0.0;
			thick = edge >= 0.55 ? 0.4 : 0.0;
			c = atlasAt(tile, clamp(lq * 0.5 + 0.5, 0.02, 0.98));
#endif
		}

		if (kMayLight && emissive < 0.5 && SHAPE != 3 && SHAPE != 5 && SHAPE != 6)  // light points and sparks glow
		{
			// Lit like a small object: key light, the room around it, the floor below.
			vec3 alb = unpm(c, vec3(0.5));
			vec3 floorBounce = floorBase * v.nearFloor;
			vec3 col = alb * (0.34 + 0.8 * dif) * backside + env * alb * 0.45 + floorBounce * alb;
			col = mix(col, col * 0.55, thick);  // the side face is in shade
			if (shiny) col += v.highlight;
			c = vec4(min(col, vec3(1.0)) * c.a, c.a);
		}
		c.rgb *= v.variety;

		if (SHAPE == 4) m /= v.shapeC.x;  // a gas keeps its mass over a bigger area
		if (SHAPE == 5) m += 0.18 / (1.0 + dot(l, l) * 10.0);          // an inverse-square halo

		float blob = exp(-dot(lf, lf) * 1.6) * 0.85;
		m = mix(m, min(m, blob) + blob * 0.35, endB) * (1.0 - 0.85 * endB);

		m *= v.dofF;
		if (v.z > 0.0) c.rgb *= v.dim;  // far pieces are dimmer
		m *= v.fade;
		if (m <= 0.001) continue;

		bool isFront = v.z < -0.05;  // flying at the camera, it passes in front of the performer
		if (emissive > 0.0)
		{
			vec3 glow = c.rgb * m * emissive;
			if (isFront) glowF += glow;
			else glowB += glow;
			c *= 1.0 - emissive;
		}
		c *= m;
		if (isFront) front = c + front * (1.0 - c.a);
		else back = c + back * (1.0 - c.a);
	}

	vec4 gB = vec4(glowB, clamp(max(glowB.r, max(glowB.g, glowB.b)), 0.0, 1.0));
	vec4 gF = vec4(glowF, clamp(max(glowF.r, max(glowF.g, glowF.b)), 0.0, 1.0));
	vec4 behind = back + gB * (1.0 - back.a);
	behind = behind + vec4(0.0, 0.0, 0.0, floorShadow) * (1.0 - behind.a);
	vec4 res = f + behind * (1.0 - f.a);  // pieces behind show only where the effect is not opaque
	vec4 infront = front + gF * (1.0 - front.a);
	vec4 o = infront + res * (1.0 - infront.a);
	o.a = clamp(o.a, 0.0, 1.0);
	fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(o.a)), o.a);
}
