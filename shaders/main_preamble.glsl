
// Framework wrapper state: the coordinate the effect reads (with the inertia
// displacement) and the same coordinate fixed to the screen. main() sets both
// before the effect runs; the initial value only tells compilers that read
// the effect's function first (it comes before main() in the text) that
// nothing reads an unset value. Every main() overwrites it, so no code changes.
vec2 fxUV = vec2(0.0);
vec2 fxUV0;
uniform sampler2D revealField;
uniform sampler2D inertiaField;
uniform sampler2D fxDiscField;  // the disc's copy of the displacement (FX_DISC_COPY)
uniform float fxInertiaPre;
// The general program chooses the inertia path at run time; a variant sets it.
#ifndef FX_INERTIA_PATH
#define FX_INERTIA_PATH -1
#endif
