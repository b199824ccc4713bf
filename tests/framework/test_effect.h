// Small effects of the family, written for tests: their own parameters, a
// small fragment text and the three SetupFX integers, registered as the
// in-process plugin so plugMain creates them.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "framework/fx_base.h"

struct TestEffectRecipe {
  std::vector<std::shared_ptr<ffglqs::Param>> ownParams;
  std::string text = "void main()\n{\n\tfragColor = vec4(0.25, 0.5, 0.75, 1.0);\n}\n";
  int make3D = 1;
  int autoMaterial = 5;
  int maskDefault = 2;
  FXProgramTexts programTexts = defaultProgramTexts();
  DebrisProgramTexts debrisTexts = defaultDebrisProgramTexts();  // begun at instantiation
};

class TestEffect : public FXBase {
 public:
  explicit TestEffect(const TestEffectRecipe& recipe);
  using FXBase::GetParam;
  using FXBase::scaledHeight;
  using FXBase::scaledTarget;
  using FXBase::scaledWidth;
  const int& fieldWidth = fields.size.width;
  const int& fieldHeight = fields.size.height;
  const int32_t& stabWidth = stabilisation.width;
  const int32_t& stabHeight = stabilisation.height;
  const int32_t& stabWarmup = stabilisation.stab.warmup;
  const bool& stabWasActive = stabilisation.stabWasActive;
  GLuint mainProgram() const { return shader.GetGLID(); }
  std::vector<std::string> paramNames() const;
  std::string displayName(unsigned i) const { return GetParamInfo(i)->displayName; }
};

// plugMain creates TestEffect(recipe) from now on.
void useTestEffect(const TestEffectRecipe& recipe);

// plugMain of the in-process plugin code.
extern "C" FFMixed plugMain(uint32_t code, FFMixed input, FFInstanceID instance);
extern "C" void SetLogCallback(FFLogFn fn);
