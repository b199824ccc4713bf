// The analysis passes' programs: which text each compiles from and when.
// Programs made at GL initialisation fail the initialisation; a program made
// on first need (the reveal) remembers its failure until release.
#pragma once
#include <cstddef>
#include <string>

#include "pass_kit/frame_settings.h"
#include "pass_kit/program_source.h"
#include "pass_kit/program_texts.h"
#include "sdk/ffglex_shader.h"

namespace fxfields {

enum class Program {
  Mask, Blur, BlurWholeFrame, Motion, PhysicsTaps, PhysicsGradients, Physics, Stab, StabFetched, MaskStab,
  MaskStabWithTaps, InertiaPre, Reveal, StabChanges, StabFetchedChanges, InertiaBlocks, InertiaTiles, Count
};
constexpr size_t kProgramCount = static_cast<size_t>(Program::Count);

// The physics text as the frame driver compiles it with paired taps: the
// define that makes it read them, after the text's #version line.
std::string physicsWithPairedTaps(const char* physicsText);
// The physics text as compiled for a configuration: with the defines of its
// paired taps and its gradient window, as the configuration has them.
std::string physicsFor(const char* physicsText, bool pairedTaps, bool gradientWindow);

// Every program of the table whose text exists, whether or not a given
// configuration compiles it, the physics also as read with paired taps.
ProgramSources fieldProgramSources(const FXProgramTexts& texts);

// `text` with `#define NAME` after its #version line.
std::string withDefine(const char* text, const char* name);

// The reveal history's define when it counts the input stabiliser's changed
// test, and the stabiliser's when it makes that test.
constexpr const char* kRevealChangedPositions = "REVEAL_CHANGED_POSITIONS";
constexpr const char* kStabChanges = "STAB_CHANGES";
// The stabiliser's define when its target is the input texture's size.
constexpr const char* kStabFetches = "STAB_FETCHES";

class FieldPrograms {
 public:
  // Compiles, in table order, every program made at GL initialisation that
  // this configuration uses; the first failure stops. A null text is a pass
  // this build does not have: it is skipped and its pass never runs. With
  // `pairedTaps` the physics program is the one that reads them.
  bool compileAtInit(const FXProgramTexts& texts, const fxframe::Config& config);
  // A program made on first need (with `define`, else its row's defines,
  // after the #version line): true once it exists.
  bool ensure(Program program, const FXProgramTexts& texts, const char* define = nullptr);
  void release();

  bool ready(Program p) const { return programs_[index(p)].IsReady(); }
  ffglex::FFGLShader& operator[](Program p) { return programs_[index(p)]; }

 private:
  static constexpr size_t index(Program p) { return static_cast<size_t>(p); }
  ffglex::FFGLShader programs_[kProgramCount];
  bool failed_[kProgramCount] = {};
};

}  // namespace fxfields
