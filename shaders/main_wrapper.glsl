
// One tap of the inertia disc: the spring displacement at p. FX_DISC_COPY
// reads the displacement's own two-channel copy (framework/disc_taps.h): the
// same values, half the channels to fetch and filter.
vec2 fxDiscTap(vec2 p)
{
#ifdef FX_DISC_COPY
	return texture(fxDiscField, clamp(p, 0.0, 1.0)).rg;
#else
	return inertiaD(p);
#endif
}

#if FX_GENERIC_INERTIA && defined(FX_INERTIA_TILES)
uniform sampler2D inertiaTiles;  // 1 where the field's displacement can move a pixel, by field blocks

// Whether the spring's displacement can move the pixel at uv: elsewhere every
// field texel its disc reads is below the rest ramp's start on both axes.
bool inertiaCanMove(vec2 uv)
{
	ivec2 tile = ivec2(floor(clamp(uv, 0.0, 1.0) / fieldTexel / 8.0));
	return texelFetch(inertiaTiles, clamp(tile, ivec2(0), textureSize(inertiaTiles, 0) - 1), 0).r > 0.5;
}

#endif

// The program's entry: displaces the coordinate with the body's inertia, runs
// the effect, then the studio relief and the motion reveal, and finishes with
// valid premultiplied colour: the relief and the reveal's mix come after the
// effect's own finish, and either can leave colour above alpha or a NaN.
void main()
{
	vec2 uv0 = i_uv / maxUV;
	fxUV = i_uv;
	fxUV0 = i_uv;
// A variant of this program (FX_INERTIA_PATH 0..2, FX_NO_RELIEF, FX_NO_REVEAL)
// keeps only the code its parameter state can run; the general program (path
// -1) has every path and chooses at run time.
#if FX_GENERIC_INERTIA && FX_INERTIA_PATH != 0
	if (Inertia > 0.0)
	{
		vec2 Dm = vec2(0.0);
#if FX_INERTIA_PATH < 0
		if (fxInertiaPre > 0.5)
#endif
#if FX_INERTIA_PATH < 0 || FX_INERTIA_PATH == 2
		{
			Dm = texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg;
		}
#endif
#if FX_INERTIA_PATH < 0
		else
#endif
#if FX_INERTIA_PATH < 0 || FX_INERTIA_PATH == 1
		{
			// 9-tap golden-angle disc, circular in pixels, centre weighted 2.
#ifdef FX_INERTIA_TILES
			// Taken only where the field can move the pixel: elsewhere its mean
			// stays below the rest ramp, which scales it to nothing, so leaving it
			// at zero gives the same coordinate. A loop whose count is zero for a
			// whole group of pixels costs one masked step, not nine. The taps'
			// directions are turned by the golden angle from one tap to the
			// next, where the disc below folds each tap's own cosine and sine:
			// their places move by a few ulps.
			int taps = inertiaCanMove(uv0) ? 9 : 0;
			const vec2 turn = vec2(cos(2.39996), sin(2.39996));
			vec2 direction = vec2(1.0, 0.0);
			float xScale = resolution.y / max(resolution.x, 1.0);
			for (int k = 0; k < taps; ++k)
			{
				float rad = 0.04 * sqrt(float(k) / 8.0);
				Dm += (k == 0 ? 2.0 : 1.0) * fxDiscTap(uv0 + vec2(direction.x * xScale, direction.y) * rad);
				direction = vec2(direction.x * turn.x - direction.y * turn.y, direction.x * turn.y + direction.y * turn.x);
			}
#else
			for (int k = 0; k < 9; ++k)
			{
				float ang = 2.39996 * float(k);
				float rad = k == 0 ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
				vec2 off = vec2(cos(ang) * rad * resolution.y / max(resolution.x, 1.0), sin(ang) * rad);
				Dm += (k == 0 ? 2.0 : 1.0) * fxDiscTap(uv0 + off);
			}
#endif
			Dm /= 10.0;
		}
#endif
		float dl = length(Dm);
		if (dl > 0.02) Dm *= 0.02 / dl;
		Dm *= smoothstep(0.0015, 0.005, dl);  // no jitter from residual displacement at rest
		fxUV = i_uv - Dm * Inertia * maxUV;
	}
#endif
	fxMainKelo();
#if FX_MAKE_3D && !defined(FX_NO_RELIEF)
	if (Studio_3D > 0.001)
		fragColor = make3DPM(fragColor, uv0, 0.9 * Studio_3D, 0.6 * Studio_3D, 0.7 * Studio_3D);
#endif
#if FX_MOTION_REVEAL && !defined(FX_NO_REVEAL)
	if (Motion_Mode > 0.5 && Motion > 0.001)
	{
		float mv = smoothstep(0.02, 0.5, texture(revealField, i_uv).r);
		fragColor = mix(srcPM(uv0), fragColor, mix(1.0, mv, Motion));
	}
#endif
	fragColor = safePM(fragColor);
}
