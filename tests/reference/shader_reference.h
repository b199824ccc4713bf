// C++ models of the common shader library and its guarded maths, one function
// per shader function with the shader's name and signature, in single
// precision. The shader reads uniforms and textures; here they live in one
// global Uniforms record that a test fills before calling the functions.
#pragma once
#include <vector>

#include "tests/reference/glsl_math.h"

namespace ref {

constexpr float PI = 3.14159265359f;
constexpr float TAU = 6.28318530718f;

// A 2D texture as GL samples it with GL_LINEAR and GL_CLAMP_TO_EDGE. Row 0 is
// the bottom row (uv.y = 0). An empty texture reads as transparent black.
struct Sampler2D {
  int width = 0;
  int height = 0;
  std::vector<vec4> texels;  // width * height, row by row from the bottom

  vec4 texel(int x, int y) const;  // clamped to the edge
};
vec4 texture(const Sampler2D& s, vec2 uv);

// Everything the library reads from outside: the quickstart uniforms, the
// framework's uniforms and fields and the framework parameters it uses.
struct Uniforms {
  vec2 resolution{640.0f, 360.0f};
  float time = 0.0f;
  vec2 maxUV{1.0f, 1.0f};
  vec2 fieldTexel{1.0f / 480.0f, 1.0f / 270.0f};
  float beatClock = 0.0f;
  float Scope = 0.0f;
  float Mask_Source = 0.0f;
  float Luma_Key = 0.12f;
  float Inertia = 1.0f;
  Sampler2D inputTexture, maskField, motionField, physField;
};
Uniforms& uniforms();

// ---- guarded built-ins ------------------------------------------------------
float fxPow(float x, float y);
vec2 fxPow(vec2 x, vec2 y);
vec3 fxPow(vec3 x, vec3 y);
vec4 fxPow(vec4 x, vec4 y);
float fxSqrt(float x);
vec2 fxSqrt(vec2 x);
vec3 fxSqrt(vec3 x);
vec4 fxSqrt(vec4 x);
float fxLog(float x);
vec3 fxLog(vec3 x);
float fxLog2(float x);
vec3 fxLog2(vec3 x);
float fxAtan(float y, float x);
float fxAtan(float yx);
vec2 fxNormalize(vec2 v);
vec3 fxNormalize(vec3 v);
vec4 fxNormalize(vec4 v);
float fxSmoothstep(float a, float b, float x);
vec2 fxSmoothstep(float a, float b, vec2 x);
vec3 fxSmoothstep(float a, float b, vec3 x);
vec4 fxSmoothstep(float a, float b, vec4 x);
vec2 fxSmoothstep(vec2 a, vec2 b, vec2 x);
vec3 fxSmoothstep(vec3 a, vec3 b, vec3 x);
vec4 fxSmoothstep(vec4 a, vec4 b, vec4 x);

// ---- common library -----------------------------------------------------------
vec4 motionAt(vec2 p);
vec2 bodyVel(vec2 p);
vec2 inertiaD(vec2 p);

float ASPECT();
float PX();
vec2 toP(vec2 uv);
vec2 toUV(vec2 P);
mat2 rot2(float a);

float hash11(float p);
float hash21(vec2 p);
vec2 hash22(vec2 p);
vec3 hash32(vec2 p);

float vnoise(vec2 p);
float snoise(vec3 v);
float fbm2(vec2 p);
float fbm3(vec3 p);

float luma(vec3 c);
vec4 srcPM(vec2 p);
vec3 srcRGB(vec2 p);
float maskAt(vec2 p);
vec4 field(vec2 p);

vec3 vol3D(vec3 col, vec2 uv, float amt);
vec4 vol3DPM(vec4 pm, vec2 uv, float amt);
vec2 fieldGrad(vec2 p, int ch);
vec3 grad4(float t, vec3 a, vec3 b, vec3 c, vec3 d);
vec3 hex(int h);

vec4 outPM(vec3 c, float a);
vec4 safePM(vec4 c);
vec4 over(vec4 top, vec4 under);

vec2 bodyVelP(vec2 p);
vec2 inertiaP(vec2 p);
vec4 rimTube3(vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpy);
vec4 make3DPM(vec4 fx, vec2 uv, float relief, float edge, float shadow);
void hudOver(vec3& col, float& alpha, vec4 hud);

}  // namespace ref
