/*
 * Ties a list of parameter objects to a GL program: the fragment text gains one float uniform per
 * parameter, and each frame the same names are set from the render values. AddParam fills the
 * host's parameter table, and the host's reads and writes reach the objects through ParamAt.
 * Parameters have to be added before InitGL, because the uniform declarations are generated there.
 */
#include "sdk/ffglqs_plugin.h"

#include "shader_texts.h"

namespace ffglqs {

FFResult Plugin::InitGL(const FFGLViewportStruct* viewport) {
  CFFGLPlugin::InitGL(viewport);
  // The tests short-circuit, so Init() runs only once the program and the quad exist and may rely
  // on both. Since every failure goes through DeInitGL, a Clean() override has to cope with an
  // Init() that failed or never ran.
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
  for (unsigned i = 0; i < GetNumParams(); ++i)
    if (const Param* p = ParamAt(i)) src += "uniform float " + p->GetName() + ";\n";
  src += fragmentShaderCode_;
  return src;
}

void Plugin::SendParams() { SendParams(shader); }

void Plugin::SendParams(ffglex::FFGLShader& program) {
  for (unsigned i = 0; i < GetNumParams(); ++i)
    if (const Param* p = ParamAt(i)) program.Set(p->GetName().c_str(), p->GetRenderValue());
}

void Plugin::SendStandardUniforms(ffglex::FFGLShader& program) {
  program.Set("time", clock.time());
  program.Set("deltaTime", clock.deltaTime());
  program.SetInt("frame", int(clock.frame()));
  program.Set("resolution", float(currentViewport.width), float(currentViewport.height));
  program.Set("bpm", bpm);
  program.Set("phase", barPhase);
  SendParams(program);
}

FFResult Plugin::ProcessOpenGL(ProcessOpenGLStruct* frame) {
  if (!shader.IsReady()) return FF_FAIL;
  clock.Update(hostTime);
  shader.Use();
  SendStandardUniforms(shader);
  Update();
  const FFResult result = Render(frame);
  // Comes after Update() and Render() so both still see a trigger's value; the reset makes one
  // press last one frame.
  for (unsigned i = 0; i < GetNumParams(); ++i)
    if (Param* p = ParamAt(i); p && p->GetType() == FF_TYPE_EVENT) p->SetValue(0.0f);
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
  // Moved last, because the lines above still read through param.
  info.param = std::move(param);
  AddParamInfo(std::move(info));
}

std::shared_ptr<Param> Plugin::GetParam(const std::string& name) const {
  for (unsigned i = 0; i < GetNumParams(); ++i) {
    const std::shared_ptr<Param>& p = GetParamInfo(i)->param;
    if (p && p->GetName() == name) return p;
  }
  return nullptr;
}

Param* Plugin::ParamAt(unsigned index) const {
  const ParamInfo* info = GetParamInfo(index);
  return info ? info->param.get() : nullptr;
}

FFResult Plugin::SetFloatParameter(unsigned index, float value) {
  Param* p = ParamAt(index);
  if (!p) return FF_FAIL;
  p->SetValue(value);
  return FF_SUCCESS;
}

float Plugin::GetFloatParameter(unsigned index) {
  const Param* p = ParamAt(index);
  // The stored value, not the render value: an option set to 1.7 reads back 1.7 while its uniform
  // gets 1.
  return p ? p->GetValue() : 0.0f;
}

Effect::Effect(bool supportTopLeftTextureOrientation) {
  SetMinInputs(1);
  SetMaxInputs(1);
  SetTopLeftOrientationSupport(supportTopLeftTextureOrientation);
}

}  // namespace ffglqs
