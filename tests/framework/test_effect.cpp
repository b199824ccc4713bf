/*
 * Builds a TestEffect from a recipe and registers a factory that plugMain can create it through.
 * The factory receives only the instance pointer, so useTestEffect leaves the recipe in a
 * file-level variable, which must be set before an instance is made.
 */
#include "tests/framework/test_effect.h"

#include "sdk/plugin_registry.h"

namespace {
TestEffectRecipe g_recipe;

FFResult createTestEffect(CFFGLPlugin** instance) {
  *instance = new TestEffect(g_recipe);
  return FF_SUCCESS;
}
}  // namespace

TestEffect::TestEffect(const TestEffectRecipe& recipe) {
  programTexts = recipe.programTexts;
  debris.texts = recipe.debrisTexts;
  // Must precede SetupFX, which looks at the parameters already added to decide which framework
  // ones to declare.
  for (const auto& p : recipe.ownParams) AddParam(p);
  SetupFX(recipe.text, recipe.make3D, recipe.autoMaterial, recipe.maskDefault);
}

std::vector<std::string> TestEffect::paramNames() const {
  std::vector<std::string> names;
  for (unsigned i = 0; i < GetNumParams(); ++i) names.push_back(GetParamInfo(i)->name);
  return names;
}

void useTestEffect(const TestEffectRecipe& recipe) {
  g_recipe = recipe;
  ffgl::registerPlugin(createTestEffect, ffgl::PluginIdentity{"TEST", "Test Effect", FF_EFFECT, 2, 1, 1, 0, "", ""});
  FFMixed none;
  none.PointerValue = nullptr;
  plugMain(FF_DEINITIALISE, none, nullptr);  // the next information query makes a new prototype
}
