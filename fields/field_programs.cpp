#include "fields/field_programs.h"

#include "shader_texts.h"

namespace fxfields {

namespace {

enum class Made { AtInit, WithMotionFields, WithPairedTaps, WithGenericInertia, OnFirstNeed };

struct ProgramSource {
  Program program;
  const char* FXProgramTexts::*text;
  Made made;
  const char* define = nullptr;  // defined after the text's #version line
};

// Initialisation compiles in this order.
constexpr ProgramSource kSources[] = {
    {Program::Mask, &FXProgramTexts::mask, Made::AtInit},
    {Program::Blur, &FXProgramTexts::blur, Made::AtInit},
    // The blur under "Full Frame", where the coverage is 1 at every texel.
    {Program::BlurWholeFrame, &FXProgramTexts::blur, Made::AtInit, "MASK_WHOLE_FRAME"},
    {Program::Motion, &FXProgramTexts::motion, Made::WithMotionFields},
    {Program::PhysicsTaps, &FXProgramTexts::physicsTaps, Made::WithPairedTaps},
    {Program::Physics, &FXProgramTexts::physics, Made::AtInit},
    {Program::Stab, &FXProgramTexts::stab, Made::AtInit},
    {Program::MaskStab, &FXProgramTexts::maskStab, Made::AtInit},
    {Program::InertiaPre, &FXProgramTexts::inertiaPre, Made::WithGenericInertia},
    {Program::Reveal, &FXProgramTexts::reveal, Made::OnFirstNeed},
};

bool madeAtInit(Made made, const fxframe::Config& config) {
  switch (made) {
    case Made::AtInit: return true;
    case Made::WithMotionFields: return config.motionFields;
    case Made::WithPairedTaps: return config.pairedTaps;
    case Made::WithGenericInertia: return config.genericInertia;
    case Made::OnFirstNeed: return false;
  }
  return false;
}

}  // namespace

std::string withDefine(const char* source, const char* name) {
  const std::string text = source;
  const size_t afterVersion = text.find('\n') == std::string::npos ? text.size() : text.find('\n') + 1;
  return text.substr(0, afterVersion) + "#define " + name + "\n" + text.substr(afterVersion);
}

std::string physicsWithPairedTaps(const char* physicsText) { return withDefine(physicsText, "PHYSICS_PAIRED_TAPS"); }

bool FieldPrograms::compileAtInit(const FXProgramTexts& texts, const fxframe::Config& config) {
  for (const ProgramSource& s : kSources) {
    if (!madeAtInit(s.made, config)) continue;
    const char* text = texts.*s.text;
    if (!text) continue;
    const char* define = s.program == Program::Physics && config.pairedTaps ? "PHYSICS_PAIRED_TAPS" : s.define;
    const std::string defined = define ? withDefine(text, define) : "";
    if (!programs_[index(s.program)].Compile(shader_text::passthrough_vertex, define ? defined.c_str() : text))
      return false;
  }
  return true;
}

bool FieldPrograms::ensure(Program program, const FXProgramTexts& texts) {
  ffglex::FFGLShader& shader = programs_[index(program)];
  if (shader.IsReady()) return true;
  bool& failed = failed_[index(program)];
  const char* text = nullptr;
  for (const ProgramSource& s : kSources)
    if (s.program == program) text = texts.*s.text;
  if (failed || !text) return false;
  if (!shader.Compile(shader_text::passthrough_vertex, text)) failed = true;
  return shader.IsReady();
}

void FieldPrograms::release() {
  for (auto& p : programs_) p.FreeGLResources();
  for (bool& f : failed_) f = false;
}

}  // namespace fxfields
