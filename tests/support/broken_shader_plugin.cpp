// A plugin of the family whose effect text does not compile: it loads, answers
// every information call, and fails to instantiate, logging the GL compiler's
// "Fragment Shader error: " line. The log-channel and renderer tests read it.
#include "framework/fx_base.h"
#include "sdk/plugin_registry.h"

namespace {

class BrokenShaderEffect : public FXBase {
 public:
  BrokenShaderEffect() {
    AddParam(ffglqs::ParamRange::Create("Amount", 0.5f, {0.0f, 1.0f}));
    SetupFX("void main()\n{\n\tfragColor = vec4(notDeclaredAnywhere);\n}\n", 0, 5, 2);
  }
};

FFResult createBroken(CFFGLPlugin** instance) {
  *instance = new BrokenShaderEffect();
  return FF_SUCCESS;
}

const ffgl::PluginRegistration kRegistration(createBroken, ffgl::PluginIdentity{"KBRK", "Broken Shader", FF_EFFECT, 2, 1,
                                                                                 1, 0, "", ""});

}  // namespace
