
// Framework wrapper state: the coordinate the effect reads (with the inertia
// displacement) and the same coordinate fixed to the screen.
vec2 fxUV;
vec2 fxUV0;
uniform sampler2D revealField;
uniform sampler2D inertiaField;
uniform float fxInertiaPre;
