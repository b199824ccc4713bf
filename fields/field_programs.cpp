#include "fields/field_programs.h"

#include "shader_texts.h"

namespace fxfields {

namespace {

enum class Made { AtInit, WithMotionFields, WithGenericInertia, OnFirstNeed };

struct ProgramSource {
  Program program;
  const char* FXProgramTexts::*text;
  Made made;
};

// Initialisation compiles in this order.
constexpr ProgramSource kSources[] = {
    {Program::Mask, &FXProgramTexts::mask, Made::AtInit},
    {Program::Blur, &FXProgramTexts::blur, Made::AtInit},
    {Program::Motion, &FXProgramTexts::motion, Made::WithMotionFields},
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
    case Made::WithGenericInertia: return config.genericInertia;
    case Made::OnFirstNeed: return false;
  }
  return false;
}

}  // namespace

bool FieldPrograms::compileAtInit(const FXProgramTexts& texts, const fxframe::Config& config) {
  for (const ProgramSource& s : kSources) {
    if (!madeAtInit(s.made, config)) continue;
    const char* text = texts.*s.text;
    if (text && !programs_[index(s.program)].Compile(shader_text::passthrough_vertex, text)) return false;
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
