// A plugin of the family that draws its frame and then leaves a renderbuffer
// of its own bound: the state fault a host's check must report. The GL
// element's tests run it in place of KeloTorvane.so.
#include "framework/fx_base.h"
#include "sdk/gl.h"
#include "sdk/plugin_registry.h"

namespace {

class StateLeakingEffect : public FXBase {
 public:
  StateLeakingEffect() {
    AddParam(ffglqs::ParamRange::Create("Amount", 0.5f, {0.0f, 1.0f}));
    SetupFX("void main()\n{\n\tfragColor = srcPM(i_uv / maxUV);\n}\n", 0, 5, 2);
  }
  FFResult Render(ProcessOpenGLStruct* frame) override {
    const FFResult drawn = FXBase::Render(frame);
    if (!renderbuffer_) glGenRenderbuffers(1, &renderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    return drawn;
  }
  void Clean() override {
    if (renderbuffer_) glDeleteRenderbuffers(1, &renderbuffer_);
    renderbuffer_ = 0;
    FXBase::Clean();
  }

 private:
  GLuint renderbuffer_ = 0;
};

FFResult createLeaking(CFFGLPlugin** instance) {
  *instance = new StateLeakingEffect();
  return FF_SUCCESS;
}

const ffgl::PluginRegistration kRegistration(createLeaking, ffgl::PluginIdentity{"KLEK", "State Leaking", FF_EFFECT, 2, 1,
                                                                                  1, 0, "", ""});

}  // namespace
