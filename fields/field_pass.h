// An analysis pass described as data: the program that draws, the target it
// writes, the textures it reads by sampler name, the uniforms it takes from
// the frame's record, and whether its history pair flips afterwards. Adding a
// pass is one description here plus its shader text.
#pragma once
#include <array>

#include "fields/field_programs.h"
#include "fields/field_set.h"
#include "fields/stabilisation_set.h"
#include "pass_kit/frame_settings.h"
#include "sdk/ffglex_quad.h"

namespace fxfields {

// Everything a pass may read in one frame.
struct FieldFrame {
  const fxframe::FrameSettings& settings;
  FieldSet& fields;
  StabilisationSet& stab;
  GLuint hostInput;     // the host's input texture
  GLuint currentInput;  // the input after stabilisation
  // Called with a pass's name just before it draws (the pass timer's CPU
  // split); null: nobody listens.
  void (*passBegins)(const char* name) = nullptr;
  // The stage as drawn before its fast paths (FX_FIELDS_REFERENCE, with the
  // reference texts): every pass on its full program.
  bool referenceStage = false;
  // The input stabiliser makes the reveal's changed test at each pixel and
  // the reveal history counts the results (not in the reference stage, nor
  // with FX_FIELDS_EXACT).
  bool changedPositions = false;
  // Field blocks around its own that a block of the main pass's pixels can
  // read with its inertia disc.
  fxframe::TileReach inertiaReach{};
};

// Textures a pass reads; for a pair, its newest side (StabOlder: the other).
enum class Source {
  HostInput, CurrentInput, Mask, Blur, MaskField, Motion, Displacement, Velocity, SignalTaps, NeighbourTaps,
  Gradients, Stab, StabOlder, Reveal, Changes, InertiaBlocks
};
// Targets a pass writes; for a pair, the side that is not the newest.
// Physics: both layers of that side (displacement at output location 0,
// velocity at 1). Taps: both paired-taps layers (signal at 0, neighbour at 1).
// MaskFieldWithTaps: the mask field's side at 0, the taps' layers at 1 and 2.
// StabWithChanges: the stabilised picture's side at 0, the changed test at 1.
enum class Target {
  Mask, Blur, MaskField, MaskFieldWithTaps, Motion, Taps, Gradients, Physics, InertiaPre, Stab, StabWithChanges, Reveal,
  InertiaBlocks, InertiaTiles
};

constexpr size_t kMaxPassInputs = 6;

struct PassInput {
  const char* sampler = nullptr;  // null ends the list
  Source source = Source::HostInput;
};

struct FieldPass {
  const char* name;
  Program program;
  std::array<PassInput, kMaxPassInputs> inputs;
  Target target;
  bool flips;                                          // the written pair's newest side changes
  bool (*runs)(const FieldFrame&);                     // null: whenever its program exists
  void (*uniforms)(ffglex::FFGLShader&, const FieldFrame&);
};

// Draws one pass if its program exists and it runs this frame; true when it drew.
bool runPass(const FieldPass& pass, FieldPrograms& programs, const ffglex::FFGLScreenQuad& quad, FieldFrame& frame);

// The stage "fields": mask, blurs, mask stabiliser (writing the paired taps
// too), motion, physics gradients, physics, inertia low-pass, inertia blocks
// and tiles; the reference stage draws the physics taps in a pass of their own.
void runFieldStage(FieldPrograms& programs, const ffglex::FFGLScreenQuad& quad, FieldFrame& frame);

}  // namespace fxfields
