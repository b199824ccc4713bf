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

FFResult FXBase::Init() { return fieldPrograms.compileAtInit(programTexts, config()) ? FF_SUCCESS : FF_FAIL; }

void FXBase::Clean() {
  fieldPrograms.release();
  fields.release();
  stabilisation.release();

  debrisSimProgram.FreeGLResources();
  debrisCompositeProgram.FreeGLResources();
  debrisAtlasProgram.FreeGLResources();
  releaseSharedTarget(debrisTarget);
  debrisWidth = debrisHeight = 0;

  blitProgram.FreeGLResources();
  releaseSharedTarget(scaledTarget);
  scaledWidth = scaledHeight = 0;

  debrisCompileFailed = blitCompileFailed = false;
  perfLog.releaseQueries();
}
