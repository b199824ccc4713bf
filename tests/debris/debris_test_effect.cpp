/*
 * Registers an effect whose debris program texts the test chooses: they wait in g_texts until the
 * plugin factory builds an instance, whose constructor copies them into its debris system.
 */
#include "tests/debris/debris_test_effect.h"

#include "sdk/plugin_registry.h"

namespace {

DebrisProgramTexts g_texts;

FFResult createDebrisTestEffect(CFFGLPlugin** instance) {
  *instance = new DebrisTestEffect(g_texts);
  return FF_SUCCESS;
}

const char* const kGradient =
    "void main()\n{\n\tvec2 uv = i_uv / maxUV;\n\tfragColor = vec4(uv * 0.8, 0.3, 1.0);\n}\n";

}  // namespace

DebrisTestEffect::DebrisTestEffect(const DebrisProgramTexts& texts) {
  debris.texts = texts;
  SetupFX(kGradient, 0, kAutoMaterial, 2);
}

void useDebrisTestEffect(const DebrisProgramTexts& texts) {
  // Set before the prototype is dropped, because the factory reads g_texts at each creation.
  g_texts = texts;
  ffgl::registerPlugin(createDebrisTestEffect,
                       ffgl::PluginIdentity{"TDEB", "Debris Test", FF_EFFECT, 2, 1, 1, 0, "", ""});
  FFMixed none;
  none.PointerValue = nullptr;
  plugMain(FF_DEINITIALISE, none, nullptr);  // the next information query makes a new prototype
}
