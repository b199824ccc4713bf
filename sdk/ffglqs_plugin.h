// The quickstart layer: parameters declared as objects, one main program with
// a full-frame quad, the standard uniforms and one uniform per parameter sent
// every frame, and four hooks (Init, Update, Render, Clean) for what derives.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "sdk/CFFGLPlugin.h"
#include "sdk/ffglex_quad.h"
#include "sdk/ffglex_shader.h"
#include "sdk/ffglqs_params.h"
#include "sdk/frame_clock.h"

namespace ffglqs {

class Plugin : public CFFGLPlugin {
 public:
  Plugin() = default;
  ~Plugin() override = default;

  // Compiles the main program and the quad, then calls Init(). On any failure
  // everything made is released again (DeInitGL) and FF_FAIL returned.
  FFResult InitGL(const FFGLViewportStruct* viewport) override;
  // Releases the main program and the quad, then calls Clean().
  FFResult DeInitGL() override;
  // Clock, main program bound, standard and parameter uniforms, Update(),
  // Render(), triggers reset, program unbound.
  FFResult ProcessOpenGL(ProcessOpenGLStruct* frame) override;

  FFResult SetFloatParameter(unsigned index, float value) override;
  float GetFloatParameter(unsigned index) override;

  virtual FFResult Init() { return FF_SUCCESS; }
  virtual void Update() {}
  virtual FFResult Render(ProcessOpenGLStruct*) { return FF_SUCCESS; }
  virtual void Clean() {}

  // The complete fragment source: header, parameter uniforms, fragment code.
  std::string CompleteFragmentSource() const;
  const std::string& GetFragmentShaderCode() const { return fragmentShaderCode_; }

 protected:
  void AddParam(std::shared_ptr<Param> param);
  // First parameter with exactly this name; null when absent.
  std::shared_ptr<Param> GetParam(const std::string& name) const;
  // The parameter at this index of the host's table; null past the last.
  Param* ParamAt(unsigned index) const;
  void SetFragmentShader(const std::string& code) { fragmentShaderCode_ = code; }
  void SendParams();
  void SendParams(ffglex::FFGLShader& program);
  // The frame's standard uniforms and every parameter's render value, as the
  // main program gets them, on another program made from the same text (bound).
  void SendStandardUniforms(ffglex::FFGLShader& program);

  ffglex::FFGLShader shader;
  ffglex::FFGLScreenQuad quad;
  FrameClock clock;

 private:
  std::string fragmentShaderCode_;
};

// A plugin with one input texture.
class Effect : public Plugin {
 public:
  explicit Effect(bool supportTopLeftTextureOrientation);
};

}  // namespace ffglqs
