/*
 * Compiles the analysis passes' shader programs and keeps them until release. One table ties each
 * program to its text and to the moment it is made, and both the source listing and the
 * compilation walk that table. compileAtInit() covers the rows the configuration calls for, while
 * ensure() makes a single program later, when a pass first needs it.
 */
#include "fields/field_programs.h"

#include "shader_texts.h"

namespace fxfields {

namespace {

enum class Made { AtInit, WithMotionFields, WithPairedTaps, WithGenericInertia, OnFirstNeed };

struct SourceRow {
  Program program;
  // A pointer to member, so the one constant table works with whichever set of texts the caller
  // passes.
  const char* FXProgramTexts::*text;
  Made made;
  const char* name;
};

// Initialisation compiles in this order.
constexpr SourceRow kSources[] = {
    {Program::Mask, &FXProgramTexts::mask, Made::AtInit, "mask"},
    {Program::Blur, &FXProgramTexts::blur, Made::AtInit, "mask blur"},
    {Program::Motion, &FXProgramTexts::motion, Made::WithMotionFields, "motion"},
    {Program::PhysicsTaps, &FXProgramTexts::physicsTaps, Made::WithPairedTaps, "physics taps"},
    {Program::Physics, &FXProgramTexts::physics, Made::AtInit, "physics"},
    {Program::Stab, &FXProgramTexts::stab, Made::AtInit, "input stabiliser"},
    {Program::MaskStab, &FXProgramTexts::maskStab, Made::AtInit, "mask stabiliser"},
    {Program::InertiaPre, &FXProgramTexts::inertiaPre, Made::WithGenericInertia, "inertia low-pass"},
    {Program::Reveal, &FXProgramTexts::reveal, Made::OnFirstNeed, "reveal"},
};

bool madeAtInit(Made made, const fxframe::Config& config) {
  switch (made) {
    case Made::AtInit: return true;
    case Made::WithMotionFields: return config.motionFields;
    case Made::WithPairedTaps: return config.pairedTaps;
    case Made::WithGenericInertia: return config.genericInertia;
    // False under every configuration, which leaves such a row to ensure().
    case Made::OnFirstNeed: return false;
  }
  return false;
}

}  // namespace

std::string physicsWithPairedTaps(const char* physicsText) {
  const std::string text = physicsText;
  // GLSL wants #version ahead of other directives, so the define goes in after the first newline.
  // If that newline is at index 12, the text is split at 13.
  const size_t afterVersion = text.find('\n') == std::string::npos ? text.size() : text.find('\n') + 1;
  return text.substr(0, afterVersion) + "#define PHYSICS_PAIRED_TAPS\n" + text.substr(afterVersion);
}

ProgramSources fieldProgramSources(const FXProgramTexts& texts) {
  ProgramSources sources;
  for (const SourceRow& s : kSources) {
    const char* text = texts.*s.text;
    if (!text) continue;
    sources.push_back({s.name, shader_text::passthrough_vertex, text});
    // Physics is listed twice, plain and with the define, since the configuration decides which of
    // them is compiled.
    if (s.program == Program::Physics)
      sources.push_back({"physics with paired taps", shader_text::passthrough_vertex, physicsWithPairedTaps(text)});
  }
  return sources;
}

bool FieldPrograms::compileAtInit(const FXProgramTexts& texts, const fxframe::Config& config) {
  for (const SourceRow& s : kSources) {
    if (!madeAtInit(s.made, config)) continue;
    const char* text = texts.*s.text;
    if (!text) continue;
    // Held in a local string because Compile is given its c_str(). Empty means the plain text is
    // used; the paired form always contains the define, so it can't be empty itself.
    const std::string paired = s.program == Program::Physics && config.pairedTaps ? physicsWithPairedTaps(text) : "";
    if (!programs_[index(s.program)].Compile(shader_text::passthrough_vertex, paired.empty() ? text : paired.c_str()))
      return false;
  }
  return true;
}

bool FieldPrograms::ensure(Program program, const FXProgramTexts& texts) {
  ffglex::FFGLShader& shader = programs_[index(program)];
  if (shader.IsReady()) return true;
  bool& failed = failed_[index(program)];
  const char* text = nullptr;
  for (const SourceRow& s : kSources)
    if (s.program == program) text = texts.*s.text;
  // A failure is remembered so that a caller asking every frame does not compile the same text
  // again each time.
  if (failed || !text) return false;
  if (!shader.Compile(shader_text::passthrough_vertex, text)) failed = true;
  return shader.IsReady();
}

void FieldPrograms::release() {
  for (auto& p : programs_) p.FreeGLResources();
  // Forgetting the failures lets ensure() try again after a release.
  for (bool& f : failed_) f = false;
}

}  // namespace fxfields
