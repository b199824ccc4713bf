#include "tests/framework/test_effect.h"

#include "sdk/plugin_registry.h"

namespace {
TestEffectSpec g_spec;

FFResult createTestEffect(CFFGLPlugin** instance) {
  *instance = new TestEffect(g_spec);
  return FF_SUCCESS;
}
}  // namespace

TestEffect::TestEffect(const TestEffectSpec& spec) {
  programTexts = spec.programTexts;
  for (const auto& p : spec.ownParams) AddParam(p);
  SetupFX(spec.text, spec.make3D, spec.autoMaterial, spec.maskDefault);
}

std::vector<std::string> TestEffect::paramNames() const {
  std::vector<std::string> names;
  for (unsigned i = 0; i < GetNumParams(); ++i) names.push_back(GetParamInfo(i)->name);
  return names;
}

void useTestEffect(const TestEffectSpec& spec) {
  g_spec = spec;
  ffgl::registerPlugin(createTestEffect, ffgl::PluginIdentity{"TEST", "Test Effect", FF_EFFECT, 2, 1, 1, 0, "", ""});
  FFMixed none;
  none.PointerValue = nullptr;
  plugMain(FF_DEINITIALISE, none, nullptr);  // the next information query makes a new prototype
}
