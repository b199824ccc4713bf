#include "framework/fx_base.h"

FXBase::FXBase() : ffglqs::Effect(false) {
  SetMinInputs(1);
  SetMaxInputs(1);
}

FXBase::~FXBase() = default;

float FXBase::paramValue(const char* name) const {
  auto p = GetParam(name);
  return p ? p->GetRenderValue() : 0.0f;
}

FFResult FXBase::Init() {
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  if (limit > 0) maxTextureSize = limit;
  if (!fieldPrograms.compileAtInit(programTexts, config())) return FF_FAIL;
  compileCellPass();
  return FF_SUCCESS;
}

void FXBase::Clean() {
  fieldPrograms.release();
  fields.release();
  stabilisation.release();
  cellPass.release();

  debris.releaseDebris();  // programs, the state and atlas targets, the picture reference

  blitProgram.FreeGLResources();
  releaseSharedTarget(scaledTarget);
  scaledWidth = scaledHeight = 0;

  blitCompileFailed = false;
  perfLog.releaseQueries();
}
