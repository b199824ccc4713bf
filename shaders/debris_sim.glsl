#version 410 core
// Debris simulation: one fragment per piece (piece i is texel (i, 0) of the
// four 96 x 1 state textures). Each of the four passes of a frame reads the
// same old state, computes the whole update and writes the stage named by
// `stage`:
//   0 -> (position, velocity)          frame coordinates, per second
//   1 -> (life, gravity, angle, spin)
//   2 -> (size, phase, spawned, life scale)
//   3 -> (depth z, depth velocity, tilt, tilt speed)
// Every random choice comes from h21 with the frame's seed, so the four
// outputs describe one consistent new state.
uniform sampler2D fxTex;      // the effect picture, premultiplied
uniform sampler2D s0Tex, s1Tex, s2Tex, s3Tex;
uniform sampler2D physTex;    // rg body velocity
uniform sampler2D fieldTex;   // r inside, g small blur, b large blur
uniform sampler2D motionTex;  // r recent motion (the mask field when there is none)
uniform float useMotion;
uniform float mSizeBy, mRest, mFric, mCollide, mFloor;
uniform float dt, amount, inertia, seed, stage, aspect;
uniform float mG, mTau, mInherit, mPop, mSpin, mLife, mSizeMin, mSizeMax, mSpawn, mDrip, mTurb;
in vec2 uv;
out vec4 fragColor;

const float kGradStep = 0.004;

float h21(float a, float b)
{
	vec2 p = fract(vec2(a, b) * vec2(123.34, 456.21));
	p += dot(p, p + 45.32);
	return fract(p.x * p.y);
}

// Central-difference gradient of the mask's large blur, frame coordinates.
vec2 blurGradient(vec2 q)
{
	return vec2(texture(fieldTex, q + vec2(kGradStep, 0.0)).b - texture(fieldTex, q - vec2(kGradStep, 0.0)).b,
	            texture(fieldTex, q + vec2(0.0, kGradStep)).b - texture(fieldTex, q - vec2(0.0, kGradStep)).b);
}

void main()
{
	int i = int(gl_FragCoord.x);
	float fi = float(i);
	vec4 s0 = texelFetch(s0Tex, ivec2(i, 0), 0);
	vec4 s1 = texelFetch(s1Tex, ivec2(i, 0), 0);
	vec4 s2 = texelFetch(s2Tex, ivec2(i, 0), 0);
	vec4 s3 = texelFetch(s3Tex, ivec2(i, 0), 0);
	vec2 pos = s0.xy, vel = s0.zw;
	float life = s1.x, grav = s1.y, ang = s1.z, spin = s1.w;
	float size = s2.x, phase = s2.y;
	float z = s3.x, vz = s3.y, tilt = s3.z, tiltV = s3.w;
	float spawned = 0.0;
	float lifeS = s2.w > 0.1 ? s2.w : 1.0;
	float sizeMid = (mSizeMin + mSizeMax) * 0.5;

	if (life > 0.0)
	{
		// Drag and gravity solved exactly over dt: the same path at any frame rate.
		// A bigger piece is heavier for its area and falls faster.
		float tau = mTau * clamp(size / max(sizeMid, 1e-4), 0.35, 2.8);
		float k = exp(-dt / tau);
		vec2 g = vec2(0.0, -grav * tau);
		vec2 u = vel;
		vel = g + (u - g) * k;
		vel += vec2(h21(fi, seed) - 0.5, h21(seed, fi + 5.0) - 0.5) * mTurb * vec2(1.0 / aspect, 1.0) * sqrt(dt) * 4.0;
		pos += g * dt + (u - g) * tau * (1.0 - k);

		// The moving body, only at its depth and once the piece is clear of it.
		float age = (1.0 - life) * mLife;
		if (mCollide > 0.0 && age > 0.08 && abs(z) < 0.28)
		{
			vec4 F = texture(fieldTex, pos);
			if (F.r > 0.5)
			{
				vec2 gn = blurGradient(pos);
				vec2 gP = vec2(gn.x / aspect, gn.y);
				if (length(gP) > 1e-6)
				{
					vec2 n = -gP / length(gP);
					vec2 vP = vec2(vel.x * aspect, vel.y);
					vec2 bP = texture(physTex, pos).rg * 1.6;
					bP.x *= aspect;
					vec2 vr = vP - bP;
					float vn = dot(vr, n);
					if (vn < 0.0)
					{
						vec2 vt = vr - vn * n;
						float r = mRest * mCollide, fr = mFric * mCollide;
						vr = -r * vn * n + vt * (1.0 - fr);
						spin += (vt.x * n.y - vt.y * n.x) * 40.0 * fr;  // grazing hits make it tumble
						tiltV += abs(vn) * 6.0 * fr;
						vP = bP + vr;
						vel = vec2(vP.x / aspect, vP.y);
					}
					float pen = max((F.g - 0.5) * 0.03, 0.0) + 0.004;
					pos += vec2(n.x / aspect, n.y) * pen * mCollide;
				}
			}
		}

		// The floor, for pieces that fall.
		if (mFloor > 0.5 && mCollide > 0.0 && grav > 0.05)
		{
			float fy = 0.03 + size * 0.5;
			if (pos.y < fy)
			{
				pos.y = fy;
				if (vel.y < 0.0)
				{
					vel.y = -vel.y * mRest;
					if (vel.y < 0.06) vel.y = 0.0;  // settled
					vel.x *= 1.0 - mFric * 0.7;
					spin *= 0.4;
					tiltV *= 0.3;
				}
				vel.x *= exp(-dt * 6.0 * mFric);  // sliding friction
				tilt = mix(tilt, floor(tilt / 3.14159 + 0.5) * 3.14159, 0.25);  // lies down flat
			}
		}

		// The sides of the frame.
		if (mCollide > 0.0)
		{
			if (pos.x < 0.0 && vel.x < 0.0)
			{
				pos.x = 0.0;
				vel.x = -vel.x * mRest;
			}
			if (pos.x > 1.0 && vel.x > 0.0)
			{
				pos.x = 1.0;
				vel.x = -vel.x * mRest;
			}
		}

		vz *= k;
		z = clamp(z + vz * dt, -1.1, 3.0);
		ang += spin * dt;
		spin *= exp(-dt / 1.5);
		tilt += tiltV * dt;
		tiltV *= exp(-dt / 2.0);

		life -= dt / (mLife * lifeS);
		if (pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35) life = 0.0;
	}
	else if (h21(fi, seed) < min(amount * 0.6 * mSpawn, 0.95))
	{
		// Birth: the first of up to 24 candidate points on the moving outline.
		for (int k = 0; k < 24; ++k)
		{
			float fk = float(k);
			vec2 c = vec2(h21(fi * 1.37 + fk, seed * 1.1), h21(fk * 2.11 + fi, seed * 1.7 + 3.0));
			vec2 bv = texture(physTex, c).rg * 1.6;
			float spd = length(vec2(bv.x * aspect, bv.y));
			float edge = 1.0 - abs(texture(fieldTex, c).b - 0.5) * 2.0;
			float mot = useMotion > 0.5 ? texture(motionTex, c).r : 1.0;
			if (edge < 0.35 || texture(fxTex, c).a < 0.6) continue;
			vec2 gn = blurGradient(c);
			vec2 nout = length(gn) > 1e-5 ? -gn / length(gn) : vec2(0.0);
			bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
			// A drip falls off a still body, so the motion test is not its test.
			if (mot < 0.3 && !drip) continue;
			if (spd < 0.15 && !drip) continue;
			if (drip && h21(fi + 3.0, seed * 2.3) > 0.25) continue;

			vec4 hh = vec4(h21(fi, seed + 7.0), h21(fi + 9.0, seed), h21(seed, fi * 3.0), h21(seed * 0.7, fi + 11.0));
			float strong = smoothstep(0.15, 1.2, spd);  // gentle to violent movement
			vec2 inherited = bv * mInherit * inertia;
			pos = c;
			vel = drip ? vec2(0.0, -0.05)
			           : inherited + nout * (mPop * (0.6 + 0.8 * hh.z) * (0.5 + strong)) * vec2(1.0 / aspect, 1.0) * inertia +
			                 vec2(hh.x - 0.5, hh.y - 0.5) * vec2(0.14 / aspect, 0.14) * (0.5 + strong);
			z = 0.0;
			vz = drip ? 0.0 : (hh.w - 0.5) * 2.0 * (mPop * 1.8 + 0.15) * (0.4 + strong) * inertia;
			life = 1.0;
			grav = (mG >= 0.0 && mG < 0.5) ? 0.02 + 0.12 * hh.x : mG * (0.8 + 0.4 * hh.x);
			ang = 0.0;
			spin = (hh.y - 0.5) * 2.0 * mSpin * (0.5 + strong);
			tilt = 0.0;
			tiltV = (hh.z - 0.5) * 2.0 * (mSpin * 1.2 + 0.4) * (0.4 + strong);

			// Tiny bits and a few big chunks: a wide log-normal spread.
			float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
			size = mix(sizeMid, target, strong * abs(mSizeBy)) * (0.65 + 0.7 * hh.z);
			size *= exp((hh.w - 0.5) * 1.9);
			size = clamp(size, mSizeMin * 0.4, mSizeMax * 2.0);

			// Light pieces are flung harder, heavy ones lag.
			float massK = clamp(size / max(sizeMid, 1e-4), 0.4, 2.5);
			if (!drip) vel = (vel - inherited) / sqrt(massK) + inherited * (0.7 + 0.6 * fract(hh.y * 5.3));

			lifeS = 0.6 + 0.8 * fract(hh.x * 7.31 + hh.w);
			phase = hh.x * 97.0;
			spawned = 1.0;
			break;
		}
	}

	if (stage < 0.5) fragColor = vec4(pos, vel);
	else if (stage < 1.5) fragColor = vec4(max(life, 0.0), grav, ang, spin);
	else if (stage < 2.5) fragColor = vec4(size, phase, spawned, lifeS);
	else fragColor = vec4(z, vz, tilt, tiltV);
}
