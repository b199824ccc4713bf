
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
			for (int k = 0; k < 9; ++k)
			{
				float ang = 2.39996 * float(k);
				float rad = k == 0 ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
				vec2 off = vec2(cos(ang) * rad * resolution.y / max(resolution.x, 1.0), sin(ang) * rad);
				Dm += (k == 0 ? 2.0 : 1.0) * fxDiscTap(uv0 + off);
			}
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
