#include "framework/fx_base.h"

#include "shader_texts.h"

FXBase::FXBase() : ffglqs::Effect(false) {
  SetMinInputs(1);
  SetMaxInputs(1);
}

FXBase::~FXBase() = default;

float FXBase::paramValue(const char* name) const {
  auto p = GetParam(name);
  return p ? p->GetRenderValue() : 0.0f;
}

bool FXBase::compileFrameworkProgram(ffglex::FFGLShader& program, const char* fragmentText) {
  if (!fragmentText) return true;  // this pass is not part of the build
  return program.Compile(shader_text::passthrough_vertex, fragmentText);
}

FFResult FXBase::Init() {
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  if (limit > 0) maxTextureSize = limit;
  const bool ok = compileFrameworkProgram(maskProgram, programTexts.mask) &&
                  compileFrameworkProgram(blurProgram, programTexts.blur) &&
                  (!motionFields || compileFrameworkProgram(motionProgram, programTexts.motion)) &&
                  compileFrameworkProgram(physicsProgram, programTexts.physics) &&
                  compileFrameworkProgram(stabProgram, programTexts.stab) &&
                  compileFrameworkProgram(maskStabProgram, programTexts.maskStab) &&
                  (!genericInertia || compileFrameworkProgram(inertiaPreProgram, programTexts.inertiaPre));
  return ok ? FF_SUCCESS : FF_FAIL;
}

void FXBase::Clean() {
  maskProgram.FreeGLResources();
  blurProgram.FreeGLResources();
  maskTarget.Release();
  blurTarget.Release();
  motionProgram.FreeGLResources();
  for (auto& t : motionTargets) t.Release();
  physicsProgram.FreeGLResources();
  debrisSimProgram.FreeGLResources();
  stabProgram.FreeGLResources();
  maskStabProgram.FreeGLResources();
  revealProgram.FreeGLResources();
  for (auto& t : stabTargets) t.Release();
  for (auto& t : maskFieldTargets) t.Release();
  for (auto& t : revealTargets) t.Release();
  stabWidth = stabHeight = 0;

  debrisCompositeProgram.FreeGLResources();
  releaseSharedTarget(debrisTarget);
  blitProgram.FreeGLResources();
  releaseSharedTarget(scaledTarget);
  scaledWidth = scaledHeight = 0;

  stabWasActive = revealWasActive = false;

  debrisAtlasProgram.FreeGLResources();
  debrisWidth = debrisHeight = 0;

  for (auto& t : physTargets) t.Release();
  for (auto& t : physVelTargets) t.Release();
  inertiaPreTarget.Release();
  inertiaPreProgram.FreeGLResources();

  debrisCompileFailed = revealCompileFailed = blitCompileFailed = false;
  fieldWidth = fieldHeight = 0;
}

