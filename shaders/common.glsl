// KeloFX common
// Shared by every effect program of the family: the framework's uniforms and
// fields, coordinates, hashes, noise, colour and premultiplied-alpha helpers,
// and the relief shading. Compiled after the quickstart header, the parameter
// uniforms, the wrapper declarations and the guarded maths; calls of
// smoothstep, normalize, sqrt, pow, atan, log2 and log here reach the guarded
// versions.

// ---- framework uniforms and fields --------------------------------------
uniform vec2 maxUV;            // picture size / input texture size
uniform sampler2D maskField;   // r mask, g small blur, b large blur, a luma * alpha
uniform vec2 fieldTexel;       // one field texel in uv
uniform float beatClock;       // host bars elapsed, fractional
uniform sampler2D motionField; // r trail, g raw motion, b luma
uniform sampler2D physField;   // rg body velocity (uv/s), ba spring displacement (uv)

// Field reads clamp to the picture so outside coordinates repeat the edge.
vec4 motionAt(vec2 p) { return texture(motionField, clamp(p, 0.0, 1.0)); }
vec2 bodyVel(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).rg; }
vec2 inertiaD(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).ba; }

#define PI 3.14159265359
#define TAU 6.28318530718

// ---- coordinates: uv (0..1), P (x scaled by the aspect, height 1) --------
float ASPECT() { return resolution.x / max(resolution.y, 1.0); }
float PX() { return 1.0 / max(resolution.y, 1.0); }
vec2 toP(vec2 uv) { return vec2(uv.x * ASPECT(), uv.y); }
vec2 toUV(vec2 P) { return vec2(P.x / ASPECT(), P.y); }
// Counter-clockwise rotation of a column vector: rot2(a) * v.
mat2 rot2(float a)
{
	float c = cos(a), s = sin(a);
	return mat2(c, s, -s, c);
}

// ---- hashes: fract arithmetic, no sine; outputs in [0, 1) ----------------
// Effects seed their cell randomness with these, so constants and swizzles
// must stay exactly as they are.
float hash11(float p)
{
	p = fract(p * 0.1031);
	p *= p + 33.33;
	p *= p + p;
	return fract(p);
}

float hash21(vec2 p)
{
	vec3 q = fract(vec3(p.xyx) * 0.1031);
	q += dot(q, q.yzx + 33.33);
	return fract((q.x + q.y) * q.z);
}

vec2 hash22(vec2 p)
{
	vec3 q = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
	q += dot(q, q.yzx + 33.33);
	return fract((q.xx + q.yz) * q.zy);
}

vec3 hash32(vec2 p)
{
	vec3 q = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
	q += dot(q, q.yxz + 33.33);
	return fract((q.xxy + q.yzz) * q.zyx);
}

// ---- noise ---------------------------------------------------------------
// Value noise: smoothed bilinear blend of hash21 at the cell corners.
float vnoise(vec2 p)
{
	vec2 i = floor(p);
	vec2 f = fract(p);
	vec2 u = f * f * (3.0 - 2.0 * f);
	float a = hash21(i);
	float b = hash21(i + vec2(1.0, 0.0));
	float c = hash21(i + vec2(0.0, 1.0));
	float d = hash21(i + vec2(1.0, 1.0));
	return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

// Integer arithmetic in floats stays exact below 2^24, so the permutation
// polynomial works without integer types.
vec3 fxMod289(vec3 x) { return x - floor(x / 289.0) * 289.0; }
vec4 fxMod289(vec4 x) { return x - floor(x / 289.0) * 289.0; }
vec4 fxPerm(vec4 x) { return fxMod289((x * 34.0 + 1.0) * x); }

// 3D simplex noise, about -1..1.
float snoise(vec3 v)
{
	const vec2 C = vec2(1.0 / 6.0, 1.0 / 3.0);
	const vec4 D = vec4(0.0, 0.5, 1.0, 2.0);

	// Skewed cell and the offset of v from its first corner.
	vec3 i = floor(v + dot(v, C.yyy));
	vec3 x0 = v - i + dot(i, C.xxx);

	// Which simplex of the cell: order the offset's components.
	vec3 g = step(x0.yzx, x0.xyz);
	vec3 l = 1.0 - g;
	vec3 i1 = min(g, l.zxy);
	vec3 i2 = max(g, l.zxy);

	vec3 x1 = x0 - i1 + C.xxx;
	vec3 x2 = x0 - i2 + C.yyy;
	vec3 x3 = x0 - D.yyy;

	// Hash the four corners.
	i = fxMod289(i);
	vec4 p = fxPerm(fxPerm(fxPerm(
	             i.z + vec4(0.0, i1.z, i2.z, 1.0))
	           + i.y + vec4(0.0, i1.y, i2.y, 1.0))
	           + i.x + vec4(0.0, i1.x, i2.x, 1.0));

	// Gradients from a 7 x 7 grid mapped onto an octahedron.
	float n_ = 0.142857142857;  // 1/7
	vec3 ns = n_ * D.wyz - D.xzx;

	vec4 j = p - 49.0 * floor(p * ns.z * ns.z);
	vec4 xq = floor(j * ns.z);
	vec4 yq = floor(j - 7.0 * xq);
	vec4 x = xq * ns.x + ns.yyyy;
	vec4 y = yq * ns.x + ns.yyyy;
	vec4 h = 1.0 - abs(x) - abs(y);

	vec4 b0 = vec4(x.xy, y.xy);
	vec4 b1 = vec4(x.zw, y.zw);
	vec4 s0 = floor(b0) * 2.0 + 1.0;
	vec4 s1 = floor(b1) * 2.0 + 1.0;
	vec4 sh = -step(h, vec4(0.0));

	vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
	vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;

	vec3 g0 = vec3(a0.xy, h.x);
	vec3 g1 = vec3(a0.zw, h.y);
	vec3 g2 = vec3(a1.xy, h.z);
	vec3 g3 = vec3(a1.zw, h.w);

	// Taylor approximation of the inverse square root of the squared length.
	vec4 norm = 1.79284291400159 - 0.85373472095314 * vec4(dot(g0, g0), dot(g1, g1), dot(g2, g2), dot(g3, g3));
	g0 *= norm.x;
	g1 *= norm.y;
	g2 *= norm.z;
	g3 *= norm.w;

	vec4 m = max(0.6 - vec4(dot(x0, x0), dot(x1, x1), dot(x2, x2), dot(x3, x3)), 0.0);
	m = m * m;
	return 42.0 * dot(m * m, vec4(dot(g0, x0), dot(g1, x1), dot(g2, x2), dot(g3, x3)));
}

// Five octaves of value noise, rotated between octaves to hide the grid; 0..1.
float fbm2(vec2 p)
{
	float sum = 0.0;
	float amp = 0.5;
	mat2 r = rot2(0.5);
	for (int k = 0; k < 5; ++k)
	{
		sum += amp * vnoise(p);
		p = (r * p) * 2.03 + 11.7;
		amp *= 0.5;
	}
	return sum / 0.96875;
}

// Four octaves of simplex noise, remapped to about 0..1.
float fbm3(vec3 p)
{
	float sum = 0.0;
	float amp = 0.5;
	for (int k = 0; k < 4; ++k)
	{
		sum += amp * snoise(p);
		p = p * 2.02 + vec3(5.1, 1.7, 9.3);
		amp *= 0.5;
	}
	return 0.5 + 0.5 * sum / 0.9375;
}

// ---- colour ----------------------------------------------------------------
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

// ---- input picture ---------------------------------------------------------
// The host's texture may be larger than its picture: only here does uv meet maxUV.
vec4 srcPM(vec2 p) { return texture(inputTexture, clamp(p, 0.0, 1.0) * maxUV); }

vec3 srcRGB(vec2 p)
{
	vec4 c = srcPM(p);
	return c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
}

// Full-resolution person mask, the same per-sample rule as the mask pass.
float maskAt(vec2 p)
{
	if (Scope < 0.5) return 1.0;  // "Full Frame"
	vec4 c = srcPM(p);
	int m = int(Mask_Source + 0.5);
	if (m == 1)
	{
		// Luma key on the straight colour; a transparent pixel never keys in.
		vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
		return smoothstep(Luma_Key - 0.04, Luma_Key + 0.04, luma(s)) * (c.a >= 1e-4 ? 1.0 : 0.0);
	}
	return c.a;  // "Alpha (Velmatte)"
}

vec4 field(vec2 p) { return texture(maskField, clamp(p, 0.0, 1.0)); }

// ---- volume shading --------------------------------------------------------
// Five mask-field taps 2 texels apart: the field at uv (F), the body-height
// gradient (gB, 0.65 large + 0.35 small blur), the luminance gradient inside
// the person (gL) and the crisp silhouette gradient (gM).
void fxReliefGradients(vec2 uv, out vec4 F, out vec2 gB, out vec2 gL, out vec2 gM)
{
	vec2 e = 2.0 * fieldTexel;
	F = field(uv);
	vec4 fx1 = field(uv + vec2(e.x, 0.0));
	vec4 fx0 = field(uv - vec2(e.x, 0.0));
	vec4 fy1 = field(uv + vec2(0.0, e.y));
	vec4 fy0 = field(uv - vec2(0.0, e.y));
	gB = vec2((0.65 * fx1.b + 0.35 * fx1.g) - (0.65 * fx0.b + 0.35 * fx0.g),
	          (0.65 * fy1.b + 0.35 * fy1.g) - (0.65 * fy0.b + 0.35 * fy0.g));
	gL = vec2(fx1.a - fx0.a, fy1.a - fy0.a) * step(0.2, F.r);
	gM = vec2(fx1.r - fx0.r, fy1.r - fy0.r);
}

// Straight colour in and out. Normalised so a flat surface keeps its colour:
// diffuse is divided by its flat value and only highlight above flat counts.
// An effect whose variant defines FX_NO_VOLUME_3D promises every call of that
// program an amount at or below 0.001.
vec3 vol3D(vec3 col, vec2 uv, float amt)
{
#ifdef FX_NO_VOLUME_3D
	return col;
#else
	if (amt <= 0.001) return col;
	vec4 F;
	vec2 gB, gL, gM;
	fxReliefGradients(uv, F, gB, gL, gM);
	vec3 N = normalize(vec3(-(7.0 * gB + 1.2 * gM + 1.8 * gL), 1.0));

	vec3 Ld = normalize(vec3(-0.45, 0.55, 0.7));
	vec3 H = normalize(Ld + vec3(0.0, 0.0, 1.0));
	float flatD = 0.3 + Ld.z;
	float flatS = pow(H.z, 40.0);

	float dif = (0.3 + clamp(dot(N, Ld), 0.0, 1.0)) / flatD;
	float rim = pow(1.0 - clamp(N.z, 0.0, 1.0), 1.6);
	float spc = max(pow(clamp(dot(N, H), 0.0, 1.0), 40.0) - flatS, 0.0);
	// Creases near the outline are darker; the solid inside is not.
	float ao = F.b > 0.98 ? 1.0 : 0.55 + 0.45 * smoothstep(0.0, 0.6, F.b);

	vec3 lit = col * dif * ao + (0.6 * col + 0.4) * rim * 0.7 + spc * 0.55;
	// Fade the shading out away from the person.
	return mix(col, lit, amt * smoothstep(0.02, 0.25, F.r + 0.5 * F.g));
#endif
}

vec4 vol3DPM(vec4 pm, vec2 uv, float amt)
{
	vec3 c = pm.a > 1e-4 ? pm.rgb / pm.a : vec3(0.0);
	return vec4(vol3D(c, uv, amt) * pm.a, pm.a);
}

// Gradient of one mask-field channel (0 r .. 3 a) per uv unit; points into
// the person, where the mask is 1.
vec2 fieldGrad(vec2 p, int ch)
{
	vec2 e = 1.5 * fieldTexel;
	vec4 dx = field(p + vec2(e.x, 0.0)) - field(p - vec2(e.x, 0.0));
	vec4 dy = field(p + vec2(0.0, e.y)) - field(p - vec2(0.0, e.y));
	return vec2(dx[ch], dy[ch]) / (2.0 * e);
}

// Four-stop gradient over t in 0..1.
vec3 grad4(float t, vec3 a, vec3 b, vec3 c, vec3 d)
{
	t = clamp(t, 0.0, 1.0) * 3.0;
	if (t < 1.0) return mix(a, b, t);
	if (t < 2.0) return mix(b, c, t - 1.0);
	return mix(c, d, t - 2.0);
}

// 0xRRGGBB to a colour.
vec3 hex(int h) { return vec3((h >> 16) & 255, (h >> 8) & 255, h & 255) / 255.0; }

// ---- premultiplied output ----------------------------------------------------
vec4 outPM(vec3 c, float a)
{
	a = clamp(a, 0.0, 1.0);
	return vec4(clamp(c, 0.0, 1.0) * a, a);
}

// Last word of every effect: no NaN or infinity reaches the host, and colour
// never exceeds alpha, which would show as bright fringes.
vec4 safePM(vec4 c)
{
	if (any(isnan(c)) || any(isinf(c))) return vec4(0.0);
	c = clamp(c, 0.0, 1.0);
	return vec4(min(c.rgb, vec3(c.a)), c.a);
}

vec4 over(vec4 top, vec4 under) { return top + under * (1.0 - top.a); }

// end common

// ---- body physics in P space -----------------------------------------------
// Body velocity in P units per second, with the framework's gain.
vec2 bodyVelP(vec2 p)
{
	vec2 v = bodyVel(p) * 1.6;
	return vec2(v.x * ASPECT(), v.y);
}

// The spring's lag and overshoot in P units, scaled by "Inertia".
vec2 inertiaP(vec2 p)
{
	vec2 d = inertiaD(p);
	return vec2(d.x * ASPECT(), d.y) * Inertia;
}

// ---- studio relief -----------------------------------------------------------
// Premultiplied colour of a glossy tube lying along the outline, centred where
// the large mask blur equals cb; a higher inset moves it inwards.
vec4 rimTube3(vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpy)
{
	if (width <= 0.001) return vec4(0.0);
	float hw = 0.05 + 0.14 * width;
	float cb = 0.5 + 0.2 * inset;
	// Lumps drift slowly upwards.
	vec2 pp = uv * vec2(ASPECT(), 1.0);
	float nz = (fbm2(7.0 * pp + vec2(0.0, 0.1 * time)) - 0.5) * lumpy * 1.2;

	float b = field(uv).b;
	float w = 1.0 - abs(b - cb) / hw + nz;
	if (w <= 0.0) return vec4(0.0);

	vec2 e = 1.5 * fieldTexel;
	float wx = abs(field(uv + vec2(e.x, 0.0)).b - cb) - abs(field(uv - vec2(e.x, 0.0)).b - cb);
	float wy = abs(field(uv + vec2(0.0, e.y)).b - cb) - abs(field(uv - vec2(0.0, e.y)).b - cb);
	float prof = sqrt(clamp(w, 0.0, 1.0));  // circular cross-section
	vec3 N = normalize(vec3(vec2(wx, wy) / hw * 5.0 / max(prof, 0.2) + vec2(nz) * 0.6, 1.0));

	vec3 Ld = normalize(vec3(-0.4, 0.6, 0.7));
	float df = max(dot(N, Ld), 0.0);
	float sp = pow(max(dot(reflect(-Ld, N), vec3(0.0, 0.0, 1.0)), 0.0), 20.0 + 60.0 * gloss);
	float fr = (1.0 - N.z) * (1.0 - N.z);

	vec3 col = mix(c0, c1, df) * (0.45 + 0.7 * df) + hi * sp * (0.4 + gloss) + c1 * fr * 0.35;
	float al = smoothstep(0.0, 0.15, w);
	return vec4(col * al, al);
}

// Relights the finished effect colour as a dome lit by three lights, lays the
// outline tube over it and a drop shadow under it. Premultiplied in and out.
vec4 make3DPM(vec4 fx, vec2 uv, float relief, float edge, float shadow)
{
	if (max(relief, max(edge, shadow)) <= 0.001) return fx;
	vec4 F;
	vec2 gB, gL, gM;
	fxReliefGradients(uv, F, gB, gL, gM);
	vec3 N = normalize(vec3(-(7.5 * gB + 2.2 * gL) * relief, 1.0));

	vec3 c = fx.a > 1e-4 ? fx.rgb / fx.a : vec3(0.0);
	float cm = max(c.r, max(c.g, c.b));
	vec3 hueC = cm > 1e-3 ? c / cm : vec3(1.0);

	// The key light swings against the body's motion, so reflections slide
	// as on a turning object.
	vec2 bv = bodyVel(uv) * 1.6;
	vec3 Lk = normalize(vec3(-0.45 - 0.5 * bv.x, 0.62 - 0.5 * bv.y, 0.62));
	vec3 Lr = normalize(vec3(0.75, 0.25, -0.35));
	vec3 Lf = normalize(vec3(0.5, -0.3, 0.8));
	vec3 V = vec3(0.0, 0.0, 1.0);

	float dk = max(dot(N, Lk), 0.0);
	float df = max(dot(N, Lf), 0.0);
	float wrapR = clamp((dot(N, Lr) + 0.55) / 1.55, 0.0, 1.0);
	float fres = pow(1.0 - max(N.z, 0.0), 2.5);
	float hk = max(dot(N, normalize(Lk + V)), 0.0);
	float coat = pow(hk, 110.0);
	float broad = pow(hk, 14.0);
	float ao = mix(0.55, 1.0, smoothstep(0.45, 0.92, F.b));

	vec3 lit = c * (vec3(1.0, 0.96, 0.9) * dk + vec3(0.75, 0.85, 1.0) * df * 0.28 + 0.4) * ao
	         + vec3(1.0, 0.97, 0.92) * (0.95 * coat + 0.18 * broad)
	         + mix(vec3(0.65, 0.8, 1.0), hueC, 0.65) * fres * wrapR * 0.9;
	lit = 1.0 - exp(-1.7 * lit);           // soft tone map: nothing clips
	lit = mix(vec3(luma(lit)), lit, 1.18); // keep the effect's colours vivid
	vec4 r = vec4(mix(c, lit, clamp(1.1 * relief, 0.0, 1.0)) * fx.a, fx.a);

	// The tube takes the effect's colour, or where the effect is clear, the
	// picture's colour just inside the outline.
	vec2 g = fieldGrad(uv, 2);
	vec2 inw = length(g) > 1e-3 ? normalize(g) * 0.015 : vec2(0.0);
	vec4 s4 = srcPM(uv + inw);
	vec3 tint = fx.a > 0.25 ? c : (s4.a > 1e-3 ? s4.rgb / s4.a : vec3(0.6));
	vec4 rim = rimTube3(uv, edge, tint * 0.3, tint * 1.15 + 0.05, vec3(1.0), 0.9, 0.35, 0.55);
	vec4 res = over(rim, r);

	// Soft shadow down and right of the body plus a tight contact shadow.
	float sh = smoothstep(0.05, 0.55, field(uv - vec2(0.02, -0.032)).b) * 0.55
	         + smoothstep(0.3, 0.6, field(uv - vec2(0.004, -0.006)).b) * 0.35;
	return over(res, vec4(0.0, 0.0, 0.0, clamp(sh * shadow, 0.0, 0.9) * (1.0 - res.a)));
}

// ---- overlays ------------------------------------------------------------------
// Lays a premultiplied overlay on a straight colour with separate coverage,
// keeping soft overlay edges right over transparent parts of the picture.
void hudOver(inout vec3 col, inout float alpha, vec4 hud)
{
	float na = hud.a + alpha * (1.0 - hud.a);
	if (na > 1e-4) col = (hud.rgb + col * alpha * (1.0 - hud.a)) / na;
	alpha = na;
}
