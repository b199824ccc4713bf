#include "sdk/ffglqs_plugin.h"

#include "shader_texts.h"

namespace ffglqs {

FFResult Plugin::InitGL(const FFGLViewportStruct* viewport) {
  CFFGLPlugin::InitGL(viewport);
  if (!shader.Compile(shader_text::quickstart_vertex, CompleteFragmentSource()) || !quad.Initialise() ||
      Init() != FF_SUCCESS) {
    DeInitGL();
    return FF_FAIL;
  }
  return FF_SUCCESS;
}

FFResult Plugin::DeInitGL() {
  shader.FreeGLResources();
  quad.Release();
  Clean();
  return FF_SUCCESS;
}

std::string Plugin::CompleteFragmentSource() const {
  std::string src = shader_text::quickstart_header;
  for (const auto& p : params_) src += "uniform float " + p->GetName() + ";\n";
  src += fragmentShaderCode_;
  return src;
}

void Plugin::SendParams() {
  for (const auto& p : params_) shader.Set(p->GetName().c_str(), p->GetRenderValue());
}

FFResult Plugin::ProcessOpenGL(ProcessOpenGLStruct* frame) {
  if (!shader.IsReady()) return FF_FAIL;
  clock.Update(hostTime);
  shader.Use();
  shader.Set("time", clock.time());
  shader.Set("deltaTime", clock.deltaTime());
  shader.SetInt("frame", int(clock.frame()));
  shader.Set("resolution", float(currentViewport.width), float(currentViewport.height));
  shader.Set("bpm", bpm);
  shader.Set("phase", barPhase);
  SendParams();
  Update();
  const FFResult result = Render(frame);
  for (const auto& p : params_)
    if (p->GetType() == FF_TYPE_EVENT) p->SetValue(0.0f);
  glUseProgram(0);
  return result;
}

void Plugin::AddParam(std::shared_ptr<Param> param) {
  ParamInfo info;
  info.name = param->GetName();
  info.displayName = param->GetName();
  info.type = param->GetType();
  info.defaultValue = param->GetDefault();
  info.range = param->GetRange();
  if (auto* option = dynamic_cast<ParamOption*>(param.get()))
    for (const auto& o : option->GetOptions()) info.elements.push_back(ParamElement{o.name, o.value});
  AddParamInfo(std::move(info));
  params_.push_back(std::move(param));
}

std::shared_ptr<Param> Plugin::GetParam(const std::string& name) const {
  for (const auto& p : params_)
    if (p->GetName() == name) return p;
  return nullptr;
}

FFResult Plugin::SetFloatParameter(unsigned index, float value) {
  if (index >= params_.size()) return FF_FAIL;
  params_[index]->SetValue(value);
  return FF_SUCCESS;
}

float Plugin::GetFloatParameter(unsigned index) {
  return index < params_.size() ? params_[index]->GetValue() : 0.0f;
}

Effect::Effect(bool supportTopLeftTextureOrientation) {
  SetMinInputs(1);
  SetMaxInputs(1);
  SetTopLeftOrientationSupport(supportTopLeftTextureOrientation);
}

}  // namespace ffglqs
