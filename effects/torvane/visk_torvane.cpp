#include "effects/torvane/visk_torvane.h"

#include "shader_texts.h"

namespace {
// The effect's own masking and debris choices.
constexpr int kMake3D = 1;
constexpr int kAutoMaterial = 5;  // "Gas Fire"
constexpr int kMaskDefault = 2;   // "Full Frame", "Alpha (Velmatte)"
}  // namespace

VISK_Torvane::VISK_Torvane() {
  using ffglqs::ParamOption;
  using ffglqs::ParamRange;
  AddParam(ParamOption::Create("Palette", {"Fire", "Blue", "Toxic", "Purple"}, 0));
  AddParam(ParamRange::Create("Block", 6.0f, {3.0f, 40.0f}));
  AddParam(ParamRange::Create("Intensity", 1.7f, {0.0f, 3.0f}));
  AddParam(ParamRange::Create("Sparks", 0.6f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Speed", 1.0f, {0.0f, 4.0f}));
  AddParam(ParamRange::Create("Volume_3D", 0.0f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Mix", 1.0f, {0.0f, 1.0f}));
  // Main-program variants leave out the volume shading while it is off and
  // every ramp but the selected palette's.
  using fxvariants::EffectSwitch;
  variantSwitches = {{"Volume_3D", "FX_NO_VOLUME_3D", EffectSwitch::OffAtOrBelow, 0.001f, 0},
                     {"Palette", "TRVN_PALETTE", EffectSwitch::Index, 0.0f, 4}};
  SetupFX(shader_text::torvane, kMake3D, kAutoMaterial, kMaskDefault);
  // Each cell's colour and alpha once per frame, "Block" pixels of a 1080-line picture.
  SetupCellPass(shader_text::torvane, "Block", 1080.0f);
  // And each spark slot's spark: the two layers' slot sizes, as `fxSlotSize`
  // in the text; their drift reads "Speed".
  SetupSlotPass(shader_text::torvane, {0.05f, 0.035f}, {"Speed"});
}

VISK_Torvane::~VISK_Torvane() = default;
