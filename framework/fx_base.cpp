#include "framework/fx_base.h"

#include "platform/platform.h"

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
  // FX_MAIN_VARIANTS=0 keeps every frame on the general program (a check that
  // a variant draws what the general program draws).
  mainVariants.enabled = platform::envValue("FX_MAIN_VARIANTS") != "0";
  // FX_NO_PAIRED_TAPS: the physics pass fetches each tap itself (a check that
  // the paired taps give its very bits).
  // FX_FIELDS_REFERENCE: the analysis passes draw their reference texts (a
  // check that the fast texts give the very bits, or stay within their
  // budget, and the measure of before).
  referenceFields = platform::envExists("FX_FIELDS_REFERENCE");
  if (referenceFields) programTexts = referenceFieldTexts(programTexts);
  pairedTaps = programTexts.physicsTaps && !platform::envExists("FX_NO_PAIRED_TAPS");
  // FX_FIELDS_EXACT: only the fast paths that keep the reference's very bits
  // (not those that reorder its sums within their budget), for the checks of
  // those bits.
  exactFields = platform::envExists("FX_FIELDS_EXACT");
  gradientWindow = programTexts.physicsGradients != nullptr && !exactFields;
  changedPositions = !referenceFields && !exactFields;
  if (!fieldPrograms.compileAtInit(programTexts, config())) return FF_FAIL;
  if (discCopy && !discTaps.compile(programTexts.discTaps)) return FF_FAIL;
  compileCellPass();
  // The debris programs are begun now, so turning the debris on compiles
  // nothing on a frame; a failure only keeps the debris off.
  debris.beginPrograms();
  return FF_SUCCESS;
}

void FXBase::Clean() {
  fieldPrograms.release();
  fields.release();
  stabilisation.release();
  cellPass.release();
  discTaps.release();

  debris.releaseDebris();  // programs, the state and atlas targets, the picture reference

  mainVariants.release();
  blitProgram.FreeGLResources();
  releaseSharedTarget(scaledTarget);
  scaledWidth = scaledHeight = 0;

  blitCompileFailed = false;
  perfLog.releaseQueries();
}
