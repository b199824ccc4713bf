/*
 * Turns shader texts into the analysis passes' programs from one table, whose rows give each
 * program's text, its defines and the condition for compiling it. compileAtInit walks the table
 * once and builds the rows the configuration asks for; ensure builds a single program later, when
 * a caller first needs it. Both fill the same per-program slots, which runPass consults through
 * ready(), so a slot left empty means its pass is skipped. fieldProgramSources walks the same
 * table without compiling and returns the texts with their defines in place.
 */
#include "fields/field_programs.h"

#include "shader_texts.h"

namespace fxfields {

namespace {

enum class Made {
  AtInit, WithMotionFields, WithPairedTaps, WithGradientWindow, WithGenericInertia, WithStabFetches, WithInertiaTiles,
  OnFirstNeed
};

// The text is a pointer to member, so the constant table names a field of FXProgramTexts and each
// caller supplies the object. Rows may share one text and differ by their defines, as the two blur
// rows do.
struct SourceRow {
  Program program;
  const char* FXProgramTexts::*text;
  Made made;
  const char* name;
  const char* define = nullptr;   // defined after the text's #version line
  const char* define2 = nullptr;  // and this one too
};

// Each define goes directly below the first line, so the one added last ends up on top: define2 is
// inserted first to leave define above it. The fetched stabiliser with changes thus starts with
// #version, then STAB_CHANGES, then STAB_FETCHES.
std::string definedText(const SourceRow& row, const char* text) {
  std::string defined = text;
  if (row.define2) defined = withDefine(defined.c_str(), row.define2);
  if (row.define) defined = withDefine(defined.c_str(), row.define);
  return defined;
}

// Initialisation compiles in this order.
constexpr SourceRow kSources[] = {
    {Program::Mask, &FXProgramTexts::mask, Made::AtInit, "mask"},
    {Program::Blur, &FXProgramTexts::blur, Made::AtInit, "mask blur"},
    // The blur under "Full Frame", where the coverage is 1 at every texel.
    {Program::BlurWholeFrame, &FXProgramTexts::blur, Made::AtInit, "mask blur, whole frame", "MASK_WHOLE_FRAME"},
    {Program::Motion, &FXProgramTexts::motion, Made::WithMotionFields, "motion"},
    {Program::PhysicsTaps, &FXProgramTexts::physicsTaps, Made::WithPairedTaps, "physics taps"},
    {Program::PhysicsGradients, &FXProgramTexts::physicsGradients, Made::WithGradientWindow, "physics gradients"},
    {Program::Physics, &FXProgramTexts::physics, Made::AtInit, "physics"},
    {Program::Stab, &FXProgramTexts::stab, Made::AtInit, "input stabiliser"},
    // Where the input texture is the stabiliser's size: its texels fetched.
    {Program::StabFetched, &FXProgramTexts::stab, Made::WithStabFetches, "input stabiliser, fetched", kStabFetches},
    {Program::MaskStab, &FXProgramTexts::maskStab, Made::AtInit, "mask stabiliser"},
    // With paired taps: the mask stabiliser writing them too (the physics taps pass not drawn).
    {Program::MaskStabWithTaps, &FXProgramTexts::maskStab, Made::WithPairedTaps, "mask stabiliser with paired taps",
     "MASK_STAB_TAPS"},
    {Program::InertiaPre, &FXProgramTexts::inertiaPre, Made::WithGenericInertia, "inertia low-pass"},
    {Program::Reveal, &FXProgramTexts::reveal, Made::OnFirstNeed, "reveal"},
    // The stabiliser that also makes the reveal's changed test.
    {Program::StabChanges, &FXProgramTexts::stab, Made::OnFirstNeed, "input stabiliser with changes", kStabChanges},
    {Program::StabFetchedChanges, &FXProgramTexts::stab, Made::OnFirstNeed, "input stabiliser with changes, fetched",
     kStabChanges, kStabFetches},
    {Program::InertiaBlocks, &FXProgramTexts::inertiaTiles, Made::WithInertiaTiles, "inertia blocks"},
    {Program::InertiaTiles, &FXProgramTexts::inertiaTiles, Made::WithInertiaTiles, "inertia tiles", "INERTIA_TILES_SPREAD"},
};

bool madeAtInit(Made made, const fxframe::Config& config) {
  switch (made) {
    case Made::AtInit: return true;
    case Made::WithMotionFields: return config.motionFields;
    case Made::WithPairedTaps: return config.pairedTaps;
    case Made::WithGradientWindow: return config.gradientWindow;
    case Made::WithGenericInertia: return config.genericInertia;
    case Made::WithStabFetches: return config.stabFetches;
    // Both switches are needed: FieldSet makes the textures these programs draw into only with
    // generic inertia.
    case Made::WithInertiaTiles: return config.inertiaTiles && config.genericInertia;
    // Left to ensure(), whatever the configuration.
    case Made::OnFirstNeed: return false;
  }
  return false;
}

}  // namespace

// Cuts after the first newline, because GLSL lets only comments and white space come before
// #version. The text must therefore carry its #version on the first line.
std::string withDefine(const char* source, const char* name) {
  const std::string text = source;
  const size_t afterVersion = text.find('\n') == std::string::npos ? text.size() : text.find('\n') + 1;
  return text.substr(0, afterVersion) + "#define " + name + "\n" + text.substr(afterVersion);
}

ProgramSources fieldProgramSources(const FXProgramTexts& texts) {
  ProgramSources sources;
  for (const SourceRow& s : kSources) {
    const char* text = texts.*s.text;
    if (!text) continue;
    sources.push_back({s.name, shader_text::passthrough_vertex, definedText(s, text)});
    // The row itself gave the plain physics; these add the other three combinations, so all four
    // texts physicsFor can hand to compileAtInit are listed.
    if (s.program == Program::Physics) {
      sources.push_back({"physics with paired taps", shader_text::passthrough_vertex, physicsWithPairedTaps(text)});
      sources.push_back({"physics with gradient window", shader_text::passthrough_vertex, physicsFor(text, false, true)});
      sources.push_back(
          {"physics with paired taps and gradient window", shader_text::passthrough_vertex, physicsFor(text, true, true)});
    }
    if (s.program == Program::Reveal)
      sources.push_back(
          {"reveal with changed positions", shader_text::passthrough_vertex, withDefine(text, kRevealChangedPositions)});
  }
  return sources;
}

std::string physicsWithPairedTaps(const char* physicsText) { return withDefine(physicsText, "PHYSICS_PAIRED_TAPS"); }

std::string physicsFor(const char* physicsText, bool pairedTaps, bool gradientWindow) {
  std::string text = physicsText;
  if (gradientWindow) text = withDefine(text.c_str(), "PHYSICS_GRADIENTS");
  if (pairedTaps) text = withDefine(text.c_str(), "PHYSICS_PAIRED_TAPS");
  return text;
}

bool FieldPrograms::compileAtInit(const FXProgramTexts& texts, const fxframe::Config& config) {
  for (const SourceRow& s : kSources) {
    if (!madeAtInit(s.made, config)) continue;
    const char* text = texts.*s.text;
    if (!text) continue;
    // The physics row holds no defines, since its text depends on two switches at once.
    const std::string defined = s.program == Program::Physics
                                    ? physicsFor(text, config.pairedTaps, config.gradientWindow)
                                    : definedText(s, text);
    // Programs compiled before a failure stay in their slots until release().
    if (!programs_[index(s.program)].Compile(shader_text::passthrough_vertex, defined.c_str())) return false;
  }
  return true;
}

// Cheap to call repeatedly: a ready program returns at once and a failed one is not compiled
// again. Readiness is tested before the define is looked at, so a later call with another define
// keeps the program already built; changing it takes a release() first.
bool FieldPrograms::ensure(Program program, const FXProgramTexts& texts, const char* define) {
  ffglex::FFGLShader& shader = programs_[index(program)];
  if (shader.IsReady()) return true;
  bool& failed = failed_[index(program)];
  const SourceRow* row = nullptr;
  for (const SourceRow& s : kSources)
    if (s.program == program) row = &s;
  const char* text = row ? texts.*row->text : nullptr;
  // A null text does not count as a failure, so a later call whose texts include it can still
  // compile.
  if (failed || !text) return false;
  const std::string defined = define ? withDefine(text, define) : definedText(*row, text);
  if (!shader.Compile(shader_text::passthrough_vertex, defined.c_str())) failed = true;
  return shader.IsReady();
}

void FieldPrograms::release() {
  for (auto& p : programs_) p.FreeGLResources();
  // Forgetting the failures lets ensure() try again after a release.
  for (bool& f : failed_) f = false;
}

}  // namespace fxfields
