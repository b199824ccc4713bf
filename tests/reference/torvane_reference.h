// C++ model of the Torvane effect's shader text (shaders/torvane.glsl), one
// function per shader function with the shader's name, in single precision.
// It builds on the common-library model: the input picture, the output size,
// the time and the framework's fields live in ref::uniforms(); the effect's own
// parameter uniforms live in ref::torvaneParams().
#pragma once
#include "tests/reference/shader_reference.h"

namespace ref {

// The effect's parameter uniforms as the host sets them (range units; the
// option "Palette" holds its option index).
struct TorvaneParams {
  float Palette = 0.0f;
  float Block = 6.0f;
  float Intensity = 1.7f;
  float Sparks = 0.6f;
  float Speed = 1.0f;
  float Volume_3D = 0.0f;
  float Mix = 1.0f;
};
TorvaneParams& torvaneParams();

// ---- VISK helpers -----------------------------------------------------------------
vec3 S(vec2 p);
float LU(vec2 p);
float tick(float r);
// The shader reads gl_FragCoord; here it is an argument.
float grain(vec2 fragCoord, float amt);
vec3 rgb2hsv(vec3 c);
vec3 hsv2rgb(vec3 c);
vec3 hueRGB(float h, float sat);
float contrastF(float v, float c);
float edgeMag(vec2 uv, float r);
vec3 blurR(vec2 uv, float r);
vec2 vor(vec2 q);
vec4 finish(vec3 col, float alpha, vec2 uv);

// ---- ramps ------------------------------------------------------------------------
extern const vec3 TRVN[16];
extern const int FPAL[16];
vec3 TRVN_at(float x);
vec3 framp(int p, float x);
vec3 pfire(int p, float x);

// ---- the effect's main ------------------------------------------------------------
// Whether a position p (pixels along one axis) lies in the dark line at the
// lower edge of its cell of side `pitch` pixels: the first 8 % of the cell
// where the pitch is whole, else the first round(0.08 pitch) pixels (halves
// down) from the first pixel whose centre lies in the cell.
bool gapPixel(float p, float pitch);

// What the main function decided for one fragment, for tests that look at
// the parts of the picture separately.
struct TorvaneTrace {
  vec2 cid;            // cell index
  int ramp = 0;        // the ramp pfire was given
  float f = 0.0f;      // fire value
  float gap = 1.0f;    // 0 on a gap line
  float spark = 0.0f;  // strongest spark cover of the two layers, 0..1
  // Nearest spark box of the two layers, whether its spark shows or not:
  // max(d.x, d.y) / sz, at most 1 inside a spark's cross-shaped footprint.
  float sparkReach = 1e9f;
  vec3 cellColour;     // pfire(ramp, f) times gap, before the sparks
  float cellAlpha = 0.0f;
};

// The effect's main at the input-texture coordinate i_uv (uv times maxUV, as
// the framework's wrapper hands it over); returns fragColor.
vec4 torvaneMain(vec2 i_uv, TorvaneTrace* trace = nullptr);

// One output pixel of a frame of uniforms().resolution through the whole
// program with the framework's post-effects off and the body at rest (no
// inertia displacement, "Studio_3D" 0, "Motion_Mode" off): the pixel's centre
// is interpolated from the quad's corners like the vertex stage does.
vec4 torvanePixel(int x, int y, TorvaneTrace* trace = nullptr);

}  // namespace ref
