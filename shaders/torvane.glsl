// Torvane: pixel fire. The picture is cut into square cells, each filled with
// one colour of a fire ramp picked by the brightness at the cell's centre,
// drifting noise and a fast per-cell flicker; thin dark gaps separate the
// cells and small cross-shaped sparks drift upwards over the bright parts.

// ---- VISK helpers --------------------------------------------------------------
// The family's common kit, shared by the VISK effects.

// Standard locals: uv (0..1 over the picture), P (aspect space), tx (one pixel
// in uv), s4 (input, premultiplied), a (its alpha), s (straight colour), L (luma).
#define SETUP vec2 uv = i_uv / maxUV; vec2 P = toP(uv); vec2 tx = 1.0 / resolution; vec4 s4 = srcPM(uv); float a = s4.a; vec3 s = a > 1e-4 ? s4.rgb / a : vec3(0.0); float L = luma(s);

vec3 S(vec2 p) { return srcRGB(p); }

// Brightness of the straight input colour at uv p.
float LU(vec2 p) { return luma(srcRGB(p)); }

// A counter that steps r times per second.
float tick(float r) { return floor(time * r); }

// Film grain, new every frame.
float grain(float amt) { return (hash21(gl_FragCoord.xy + fract(time * 13.7) * 97.0) - 0.5) * amt; }

// Branchless RGB to HSV: hue 0..1, saturation, value.
vec3 rgb2hsv(vec3 c)
{
	vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
	vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
	vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
	float d = q.x - min(q.w, q.y);
	float e = 1e-10;
	return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);
}

vec3 hsv2rgb(vec3 c)
{
	vec3 p = abs(fract(c.xxx + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
	return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);
}

// Fully bright colour of hue h.
vec3 hueRGB(float h, float sat) { return hsv2rgb(vec3(fract(h), sat, 1.0)); }

float contrastF(float v, float c) { return clamp((v - 0.5) * (1.0 + 2.0 * c) + 0.5, 0.0, 1.0); }

// Sobel magnitude of the brightness, taps r pixels apart (top is +y).
float edgeMag(vec2 uv, float r)
{
	vec2 o = r / resolution;
	float tl = LU(uv + vec2(-o.x, o.y));
	float tc = LU(uv + vec2(0.0, o.y));
	float tr = LU(uv + vec2(o.x, o.y));
	float ml = LU(uv + vec2(-o.x, 0.0));
	float mr = LU(uv + vec2(o.x, 0.0));
	float bl = LU(uv + vec2(-o.x, -o.y));
	float bc = LU(uv + vec2(0.0, -o.y));
	float br = LU(uv + vec2(o.x, -o.y));
	float gx = (tr + 2.0 * mr + br) - (tl + 2.0 * ml + bl);
	float gy = (tl + 2.0 * tc + tr) - (bl + 2.0 * bc + br);
	return length(vec2(gx, gy));
}

// Ring blur of the straight colour, radius r in pixels: the centre twice, eight
// directions at r (weight 1) and r / 2 (weight 1.5).
vec3 blurR(vec2 uv, float r)
{
	vec2 px = 1.0 / resolution;
	vec3 sum = S(uv) * 2.0;
	for (int i = 0; i < 8; ++i)
	{
		float ang = float(i) * 0.785398 + 0.39;
		vec2 d = vec2(cos(ang), sin(ang)) * px;
		sum += S(uv + d * r) + S(uv + d * (r * 0.5)) * 1.5;
	}
	return sum / 22.0;
}

// Cellular distances: nearest and second-nearest feature point of the 3 x 3
// cells around q.
vec2 vor(vec2 q)
{
	vec2 i = floor(q);
	float d1 = 9.0;
	float d2 = 9.0;
	for (int y = -1; y <= 1; ++y)
	{
		for (int x = -1; x <= 1; ++x)
		{
			vec2 cell = i + vec2(float(x), float(y));
			float d = length(q - (cell + hash22(cell)));
			if (d < d1)
			{
				d2 = d1;
				d1 = d;
			}
			else if (d < d2)
			{
				d2 = d;
			}
		}
	}
	return vec2(d1, d2);
}

// The final composite: the effect's straight colour and coverage, volume
// shaded and blended with the input by "Mix"; premultiplied out.
vec4 finish(vec3 col, float alpha, vec2 uv)
{
	vec4 o = srcPM(uv);
	vec3 orig = o.a > 1e-4 ? o.rgb / o.a : vec3(0.0);
	vec3 c = mix(orig, clamp(vol3D(clamp(col, 0.0, 1.0), uv, Volume_3D), 0.0, 1.0), Mix);
	float a = mix(o.a, clamp(alpha, 0.0, 1.0), Mix);
	return safePM(vec4(c * a, a));
}

// ---- end VISK helpers ----------------------------------------------------------

// Fire ramp: 16 colours evenly spaced over 0..1, dark to bright.
const vec3 TRVN[16] = vec3[16](
	vec3(0.107, 0.077, 0.076), vec3(0.151, 0.105, 0.096), vec3(0.206, 0.117, 0.105), vec3(0.322, 0.141, 0.125),
	vec3(0.415, 0.173, 0.156), vec3(0.586, 0.189, 0.108), vec3(0.694, 0.241, 0.100), vec3(0.728, 0.309, 0.132),
	vec3(0.748, 0.380, 0.192), vec3(0.777, 0.464, 0.221), vec3(0.807, 0.559, 0.290), vec3(0.837, 0.642, 0.360),
	vec3(0.868, 0.714, 0.421), vec3(0.886, 0.767, 0.483), vec3(0.895, 0.802, 0.557), vec3(0.932, 0.835, 0.608));

// Four four-stop gradients, dark end first: Solar, Plasma, Ice, Toxic.
const int FPAL[16] = int[16](
	0x2a0500, 0xb02a00, 0xff7a10, 0xffe0a0,
	0x14002a, 0x6a10c0, 0xff40d0, 0xffd8ff,
	0x001428, 0x0a4ab0, 0x40c0ff, 0xe8faff,
	0x061a00, 0x2a8a00, 0x9aff20, 0xf4ffd0);

vec3 TRVN_at(float x)
{
	x = clamp(x, 0.0, 1.0) * 15.0;
	float i = min(floor(x), 14.0);
	int k = int(i);
	return mix(TRVN[k], TRVN[k + 1], x - i);
}

vec3 framp(int p, float x)
{
	int g = 4 * clamp(p, 0, 3);
	return grad4(x, hex(FPAL[g]), hex(FPAL[g + 1]), hex(FPAL[g + 2]), hex(FPAL[g + 3]));
}

// Ramp 0 is the fire ramp, 1..3 the gradients of FPAL.
vec3 pfire(int p, float x) { return p == 0 ? TRVN_at(x) : framp(p, x); }

// One cell's colour and alpha (defined after main, with the parameters it
// reads): rgb the ramp colour, a the picture's alpha at the cell's centre.
// The framework's cell pre-pass computes it once per cell.
vec4 cellValue(vec2 cid);

// The sparks' two slot layers (defined after main, with the parameters they
// read): slot size and drift in aspect space, and one slot's spark, xy its
// centre and z how much it shows. A pixel's spark in each layer is the one of
// slot floor((P - drift) / size); the framework's slot pre-pass computes each
// slot's once per frame.
float fxSlotSize(int layer);
vec2 fxSlotDrift(int layer);
vec4 fxSlotValue(int layer, vec2 sid);

// 1 where a position lies in the dark line at the lower edge of its cell
// along one axis, else 0. fl is the position's fraction across its cell
// (index `cell`), pitch the cell's side in pixels of the picture being drawn
// and width the line's width in cells. The line starts at the cell's edge
// snapped to a pixel boundary (a pixel belongs to the cell its centre lies
// in), and so does the next cell's, which may lie just below the position.
float gapLine(float fl, float cell, float pitch, float width)
{
	float edge = cell * pitch;
	float here = fl + (edge - ceil(edge - 0.5)) / pitch;
	float next = fl - 1.0 + (edge + pitch - ceil(edge + pitch - 0.5)) / pitch;
	return ((here >= 0.0 && here < width) || (next >= 0.0 && next < width)) ? 1.0 : 0.0;
}

void main()
{
	SETUP

	// Square cells, Block pixels of a 1080-line picture.
	float cs = Block / 1080.0;
	vec2 cid = floor(P / cs);
#ifdef FX_CELL_FETCH
	vec4 cell = fxCellFetch(cid);
#else
	vec4 cell = cellValue(cid);
#endif

	// Dark line along each cell's left and bottom edge: the cell's first
	// round(0.08 x pitch) pixels, halves down, so none below a 6.25-pixel
	// pitch. A band of a fraction of a pixel would catch one cell's row and
	// miss the next, or, where the body's lag displaces the coordinate by a
	// different fraction at every pixel, a scatter of single pixels. Measured
	// in the displaced coordinate's own step from pixel to pixel, a band of
	// whole pixels holds exactly that many pixels on still and moving
	// pictures alike. A pitch of whole pixels keeps 8 % of the cell, the same
	// rows, with its edges on pixel boundaries.
	vec2 fl = fract(P / cs);
	float pitch = cs * max(resolution.y, 1.0);
	bool whole = abs(pitch - round(pitch)) < 1e-3 && round(pitch) >= 1.0;
	pitch = whole ? round(pitch) : pitch;
	vec2 step = vec2(length(vec2(dFdx(P.x), dFdy(P.x))), length(vec2(dFdx(P.y), dFdy(P.y)))) * max(resolution.y, 1.0);
	vec2 width = ceil(0.08 * pitch - 0.5) * step / pitch;
	float gap = 1.0 - max(gapLine(fl.x, cid.x, pitch, width.x), gapLine(fl.y, cid.y, pitch, width.y));

	vec3 col = cell.rgb * gap;
	float aa = cell.a;

	// Sparks: diagonal crosses drifting up and to the right, one slot grid per
	// layer, shown only over bright parts and twinkling with their own phase.
	for (int layer = 0; layer < 2; ++layer)
	{
		float scs = fxSlotSize(layer);
		vec2 sid = floor((P - fxSlotDrift(layer)) / scs);
#ifdef FX_SLOT_FETCH
		vec4 spark = fxSlotFetch(layer, sid);
#else
		vec4 spark = fxSlotValue(layer, sid);
#endif
		vec2 cur = spark.xy;
		float on = spark.z;

		vec2 d = abs(rot2(0.785) * (P - cur));
		float sz = 0.12 * scs;
		float xg = ((d.x <= 0.18 * sz ? 1.0 : 0.0) + (d.y <= 0.18 * sz ? 1.0 : 0.0)) * (max(d.x, d.y) <= sz ? 1.0 : 0.0);
		float k = clamp(xg, 0.0, 1.0) * on;
		col = mix(col, vec3(1.0, 0.85, 0.4), k);
		aa = max(aa, k);
	}

	fragColor = finish(col, aa, uv);
}

// One cell's colour and alpha: rgb the ramp colour picked by the brightness
// at the cell's centre, drifting noise and a flicker that changes 14 times per
// second whatever the speed; a the picture's alpha at the centre (each cell is
// as opaque as that).
vec4 cellValue(vec2 cid)
{
	// "Fire" the fire ramp, "Blue" Ice, "Toxic" Toxic, "Purple" Plasma.
#ifdef TRVN_PALETTE
	int pal = TRVN_PALETTE;  // a variant for one palette
#else
	int pal = int(Palette + 0.5);
#endif
	int fp = pal == 0 ? 0 : (pal == 1 ? 2 : (pal == 2 ? 3 : 1));

	float cs = Block / 1080.0;
	vec2 c = (cid + 0.5) * cs;
	float t = time * Speed;

	float Lc = LU(toUV(c));
	float n = fbm3(vec3(c * 6.0 - vec2(0.0, 1.2 * t), 0.4 * t));
	float f = clamp(Lc * Intensity * (0.55 + 0.9 * n) * (0.85 + 0.3 * hash21(cid + tick(14.0))), 0.0, 1.2);
	return vec4(pfire(fp, f), srcPM(toUV(c)).a);
}

float fxSlotSize(int layer) { return layer == 0 ? 0.05 : 0.035; }
vec2 fxSlotDrift(int layer) { return vec2(0.015, 0.09 + 0.04 * float(layer)) * max(Speed, 0.05) * time; }

// One slot's spark: a diagonal cross at a hashed place in the slot, present in
// six tenths of the slots at full "Sparks", shown only over bright parts of the
// picture and twinkling with its own phase.
vec4 fxSlotValue(int layer, vec2 sid)
{
	float lf = float(layer);
	float scs = fxSlotSize(layer);
	vec3 dh = hash32(sid + 7.0 * lf + 3.0);
	vec2 cur = (sid + 0.3 + 0.4 * dh.xy) * scs + fxSlotDrift(layer);
	float on = (dh.z <= 0.6 * Sparks ? 1.0 : 0.0) * (LU(toUV(cur)) >= 0.35 ? 1.0 : 0.0)
	         * (0.5 + 0.5 * sin(6.0 * time + 30.0 * dh.x));
	return vec4(cur, on, 0.0);
}
