// The two conversions between OBS's pictures and the plugin's, in OBS's
// effect language, drawn with GS_FLIP_V (OBS keeps the top row first in a
// texture, an FFGL plugin the bottom row):
//   "Premultiply": OBS's straight alpha to the plugin's premultiplied input;
//   "Straight":    the plugin's premultiplied output back to straight alpha.
// Both work on whole bytes with kelo_render's rounding, so a picture through
// the filter is byte for byte what the renderer makes of it:
//   premultiplied = (c * a + 127) / 255, straight = min(255, (c * 255 + a / 2) / a),
// in integer division, black where a is 0. The sums stay below 2^24, so floats
// hold them exactly; a quarter added before the floor keeps a quotient that is
// exactly whole from landing just below it through the division's rounding.
#pragma once

namespace kobs {

inline constexpr const char* kConvertEffect = R"(
uniform float4x4 ViewProj;
uniform texture2d image;

sampler_state texelSampler {
	Filter   = Point;
	AddressU = Clamp;
	AddressV = Clamp;
};

struct VertInOut {
	float4 pos : POSITION;
	float2 uv  : TEXCOORD0;
};

VertInOut VSDefault(VertInOut vert_in)
{
	VertInOut vert_out;
	vert_out.pos = mul(float4(vert_in.pos.xyz, 1.0), ViewProj);
	vert_out.uv  = vert_in.uv;
	return vert_out;
}

float4 PSPremultiply(VertInOut vert_in) : TARGET
{
	float4 b = floor(image.Sample(texelSampler, vert_in.uv) * 255.0 + 0.5);
	float3 c = floor((b.rgb * b.a + 127.25) / 255.0);
	return float4(c, b.a) / 255.0;
}

float4 PSStraight(VertInOut vert_in) : TARGET
{
	float4 b = floor(image.Sample(texelSampler, vert_in.uv) * 255.0 + 0.5);
	float3 c = min(floor((b.rgb * 255.0 + floor(b.a * 0.5) + 0.25) / max(b.a, 1.0)), 255.0);
	return float4(c * step(0.5, b.a), b.a) / 255.0;
}

technique Premultiply
{
	pass
	{
		vertex_shader = VSDefault(vert_in);
		pixel_shader  = PSPremultiply(vert_in);
	}
}

technique Straight
{
	pass
	{
		vertex_shader = VSDefault(vert_in);
		pixel_shader  = PSStraight(vert_in);
	}
}
)";

}  // namespace kobs
