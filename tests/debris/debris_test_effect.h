// A small effect of the family for the debris tests in-process: an opaque uv
// gradient, the framework's real analysis passes, and debris program texts
// the test chooses (a broken one to see the failure path).
#pragma once
#include "framework/fx_base.h"

class DebrisTestEffect : public FXBase {
 public:
  // Its own material for "Auto": "Sand Dust", another row than Torvane's.
  static constexpr int kAutoMaterial = 8;
  explicit DebrisTestEffect(const DebrisProgramTexts& texts);
  using FXBase::debris;
};

// plugMain creates DebrisTestEffect(texts) from now on.
void useDebrisTestEffect(const DebrisProgramTexts& texts);

extern "C" FFMixed plugMain(uint32_t code, FFMixed input, FFInstanceID instance);
extern "C" void SetLogCallback(FFLogFn fn);
