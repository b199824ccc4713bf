// The main program's assembly: plain text operations, done once in the
// effect's constructor, no GL needed.
#pragma once
#include <string>

namespace fxassembly {

struct Switches {
  bool genericInertia = false;  // FX_GENERIC_INERTIA
  bool make3D = false;          // FX_MAKE_3D
  bool motionReveal = false;    // FX_MOTION_REVEAL
  bool discCopy = false;        // FX_DISC_COPY: the disc reads the displacement's two-channel copy
  bool inertiaTiles = false;    // FX_INERTIA_TILES: the disc reads the fields stage's inertia tiles
};

// Three #define lines, a fourth with the inertia tiles; no newline after the last value.
std::string definesBlock(const Switches& s);

// The effect's first "void main()" becomes "void fxMainKelo()", and every
// "i_uv" (also inside longer identifiers) becomes "fxUV".
std::string renameEffectEntry(const std::string& effectText);

// Rewrites calls of smoothstep, normalize, sqrt, pow, atan, log2 and log into
// the guarded fx versions. A name counts when the character before it is not a
// letter, digit, '.' or '_' and, after spaces and tabs only, "(" follows.
void safeMathRewrite(std::string& text);

// defines block (and FX_DISC_COPY's line when set) + main preamble + safe-math text + rewrite(common library +
// renamed effect text + main wrapper). A variant's own define lines follow the
// three; the general program has none.
std::string assembleMainProgramText(const std::string& effectText, const Switches& s,
                                    const std::string& variantDefines = std::string());

}  // namespace fxassembly
