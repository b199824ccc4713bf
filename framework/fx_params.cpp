// SetupFX, parameter side: the framework's parameters after the effect's own.
#include <algorithm>

#include "framework/fx_base.h"

namespace {

using ffglqs::ParamOption;
using ffglqs::ParamRange;

const std::vector<std::string> kMaterialLabels = {"None",  "Auto",    "Fragment", "Solid", "Leaf Paper", "Water",
                                                  "Viscous", "Gas Fire", "Light",    "Sparks", "Sand Dust",  "Digital"};

std::string displayNameOf(std::string name) {
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}

}  // namespace

void FXBase::SetupFX(const std::string& shaderText, int make3D, int autoMaterialRow, int maskDefault) {
  autoMaterial = std::clamp(autoMaterialRow, 0, 9);

  // The effect's own "Motion_Sens" (exact name) replaces the framework's four motion parameters.
  const bool effectHasMotionSens = static_cast<bool>(GetParam("Motion_Sens"));
  if (!effectHasMotionSens) {
    AddParam(ParamOption::Create("Motion_Mode", {"No Motion", "Motion"}, 0));
    AddParam(ParamRange::Create("Motion", 1.0f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Motion_Sens", 0.6f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Motion_Decay", 0.92f, {0.0f, 0.99f}));
    motionFields = true;
    motionReveal = true;
  }

  // An effect that mentions the body's velocity or inertia moves itself.
  genericInertia = shaderText.find("bodyVel") == std::string::npos && shaderText.find("inertia") == std::string::npos;
  // Only an effect that samples the motion field keeps the motion pass running
  // without debris.
  effectReadsMotion = shaderText.find("motionAt") != std::string::npos ||
                      shaderText.find("motionField") != std::string::npos;

  if (make3D != 0) AddParam(ParamRange::Create("Studio_3D", 0.0f, {0.0f, 1.0f}));

  const size_t scopeDefault = maskDefault == 2 ? 0 : 1;        // 0 "Full Frame", 1 "Person"
  const size_t maskSourceDefault = maskDefault == 1 ? 1 : 0;  // 0 "Alpha (Velmatte)", 1 "Luma Key"
  AddParam(ParamRange::Create("Debris", 0.35f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Collide", 1.0f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Ground", 1.0f, {0.0f, 1.0f}));
  AddParam(ParamOption::Create("Material", kMaterialLabels, 0));
  AddParam(ParamRange::Create("Edge_Smooth", 0.8f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Inertia", 1.0f, {0.0f, 2.0f}));
  AddParam(ParamOption::Create("Scope", {"Full Frame", "Person"}, scopeDefault));
  AddParam(ParamOption::Create("Mask_Source", {"Alpha (Velmatte)", "Luma Key"}, maskSourceDefault));
  AddParam(ParamRange::Create("Luma_Key", 0.12f, {0.0f, 1.0f}));
  AddParam(ParamOption::Create("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0));

  for (unsigned i = 0; i < GetNumParams(); ++i) SetParamDisplayName(i, displayNameOf(GetParamInfo(i)->name), false);

  // The frame driver reads these through handles: the first parameter of each
  // name, which may be the effect's own "Motion_Sens".
  auto handle = [this](const char* name) { return GetParam(name).get(); };
  frameworkParams.motionMode = handle("Motion_Mode");
  frameworkParams.motion = handle("Motion");
  frameworkParams.motionSens = handle("Motion_Sens");
  frameworkParams.motionDecay = handle("Motion_Decay");
  frameworkParams.debris = handle("Debris");
  frameworkParams.collide = handle("Collide");
  frameworkParams.ground = handle("Ground");
  frameworkParams.material = handle("Material");
  frameworkParams.edgeSmooth = handle("Edge_Smooth");
  frameworkParams.inertia = handle("Inertia");
  frameworkParams.scope = handle("Scope");
  frameworkParams.maskSource = handle("Mask_Source");
  frameworkParams.lumaKey = handle("Luma_Key");
  frameworkParams.renderScale = handle("Render_Scale");

  // The main-program variants' switches read these.
  studio3D_ = make3D != 0 ? handle("Studio_3D") : nullptr;
  variantParams_.clear();
  for (const auto& v : variantSwitches) variantParams_.push_back(handle(v.param.c_str()));

  assembleMainProgram(shaderText, make3D != 0);
}
