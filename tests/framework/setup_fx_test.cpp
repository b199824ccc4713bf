// SetupFX's parameter rules, on small effects of the family: which framework
// parameters are declared, their defaults and display names, and the
// configuration the rest of the framework reads.
#include <gtest/gtest.h>

#include <cmath>

#include "debris/debris_materials.h"
#include "effects/torvane/visk_torvane.h"
#include "framework/main_variants.h"
#include "tests/framework/test_effect.h"

namespace {

using ffglqs::ParamOption;
using ffglqs::ParamRange;
using Names = std::vector<std::string>;

// These four are declared or left out as a group. An effect with its own Motion_Sens gets none of
// them.
const Names kMotion = {"Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay"};
// Declared after Studio_3D, in this order. With the four motion names and Studio_3D they make 4 +
// 1 + 10 = 15.
const Names kAfterStudio = {"Debris", "Collide", "Ground", "Material", "Edge_Smooth",
                            "Inertia", "Scope", "Mask_Source", "Luma_Key", "Render_Scale"};

// Joins the lists in the order given and keeps duplicates, so an expected list also states the
// declaration order.
Names concat(std::initializer_list<Names> parts) {
  Names out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// An option's default outside its list falls back to the first element; a
// value names the element of its integer part when there is one, else the
// first. The edges: the last index, one past it, below 0, not finite.
TEST(SetupFX, OptionDefaultsAndValuesOutsideTheListTakeTheFirstElement) {
  const struct {
    size_t labels, defaultOption, expected;
  } defaults[] = {{3, 0, 0}, {3, 2, 2}, {3, 3, 0}, {3, 7, 0}, {1, 1, 0}};
  for (const auto& c : defaults) {
    const Names labels(c.labels, "x");
    const auto p = ParamOption::Create("Choice", labels, c.defaultOption);
    EXPECT_EQ(p->GetDefault(), float(c.expected)) << c.labels << " elements, default " << c.defaultOption;
    EXPECT_EQ(p->GetCurrentOption(), c.expected) << c.labels << " elements, default " << c.defaultOption << ": current";
  }
  const struct {
    float value;
    size_t expected;
  } values[] = {{0.0f, 0}, {1.7f, 1}, {2.0f, 2}, {2.999f, 2}, {3.0f, 0}, {-1.0f, 0}, {NAN, 0}, {INFINITY, 0}};
  for (const auto& c : values) {
    const auto p = ParamOption::Create("Choice", {"a", "b", "c"}, 1);
    p->SetValue(c.value);
    EXPECT_EQ(p->GetCurrentOption(), c.expected) << "value " << c.value << " of 3 elements";
    EXPECT_EQ(p->RenderValue(), float(c.expected)) << "value " << c.value << " of 3 elements: rendered";
  }
}

// The key value a main-program variant switch takes: an index switch rounds
// half up as the shader text does and has no variant outside 0..count-1; an
// off switch is off at or below its threshold (NaN is off).
TEST(SetupFX, VariantSwitchValuesAtTheirEdges) {
  using fxvariants::EffectSwitch;
  const EffectSwitch index{"Palette", "TRVN_PALETTE", EffectSwitch::Index, 0.0f, 4};
  const EffectSwitch off{"Volume_3D", "FX_NO_VOLUME_3D", EffectSwitch::OffAtOrBelow, 0.001f, 0};
  const struct {
    const EffectSwitch* s;
    float value;
    int expected;
  } cases[] = {
      {&index, -0.6f, fxvariants::kUndecided}, {&index, -0.5f, 0}, {&index, 0.49f, 0}, {&index, 0.5f, 1},
      {&index, 3.49f, 3}, {&index, 3.5f, fxvariants::kUndecided}, {&index, 7.0f, fxvariants::kUndecided},
      {&index, NAN, fxvariants::kUndecided}, {&index, INFINITY, fxvariants::kUndecided},
      {&off, 0.0f, 0}, {&off, 0.001f, 0}, {&off, 0.0011f, 1}, {&off, 1.0f, 1}, {&off, NAN, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(int(fxvariants::effectSwitchValue(*c.s, c.value)), c.expected) << c.s->param << " at " << c.value;
}

TEST(SetupFX, WhichFrameworkParametersAreDeclared) {
  struct Case {
    const char* what;
    std::vector<std::shared_ptr<ffglqs::Param>> own;
    int make3D;
    Names expected;
    // Expected value of both motionFields and motionReveal: true where SetupFX declares the motion
    // group.
    bool motion;
  };
  const Case cases[] = {
      {"no own parameters: all fifteen", {}, 1, concat({kMotion, {"Studio_3D"}, kAfterStudio}), true},
      {"own Motion_Sens replaces the four motion parameters",
       {ParamRange::Create("Motion_Sens", 0.3f, {0, 1})}, 1, concat({{"Motion_Sens", "Studio_3D"}, kAfterStudio}),
       false},
      {"a longer name that starts like Motion_Sens does not",
       {ParamRange::Create("Motion_Sensitivity", 0.3f, {0, 1})}, 1,
       concat({{"Motion_Sensitivity"}, kMotion, {"Studio_3D"}, kAfterStudio}), true},
      {"make3D 0 leaves out Studio_3D", {}, 0, concat({kMotion, kAfterStudio}), true},
  };
  for (const Case& c : cases) {
    TestEffectRecipe recipe;
    recipe.ownParams = c.own;
    recipe.make3D = c.make3D;
    TestEffect fx(recipe);
    // Comparing whole vectors checks order as well as presence: the effect's own parameters come
    // first, then the framework's.
    EXPECT_EQ(fx.paramNames(), c.expected) << c.what;
    EXPECT_EQ(fx.motionFields, c.motion) << c.what;
    EXPECT_EQ(fx.motionReveal, c.motion) << c.what;
  }
}

TEST(SetupFX, MaskDefaultsAutoMaterialAndInertiaTest) {
  struct Case {
    int maskDefault;
    // Expected defaults as option values: Scope 1 is "Person" and 0 "Full Frame", Mask_Source 0 is
    // "Alpha" and 1 "Luma Key".
    float scope, maskSource;
  };
  // 0 "Person"+"Alpha", 1 "Person"+"Luma Key", 2 "Full Frame"+"Alpha", anything else as 0.
  for (const Case c : {Case{0, 1, 0}, Case{1, 1, 1}, Case{2, 0, 0}, Case{7, 1, 0}, Case{-1, 1, 0}}) {
    TestEffectRecipe recipe;
    recipe.maskDefault = c.maskDefault;
    TestEffect fx(recipe);
    EXPECT_EQ(fx.GetParam("Scope")->GetDefault(), c.scope) << "maskDefault " << c.maskDefault;
    EXPECT_EQ(fx.GetParam("Mask_Source")->GetDefault(), c.maskSource) << "maskDefault " << c.maskDefault;
  }
  // A material row outside 0 to 9 is stored as the nearest end: 12 becomes 9, -3 becomes 0, and 5
  // stays.
  for (auto [given, stored] : {std::pair{12, 9}, std::pair{-3, 0}, std::pair{5, 5}}) {
    TestEffectRecipe recipe;
    recipe.autoMaterial = given;
    EXPECT_EQ(TestEffect(recipe).autoMaterial, stored) << "autoMaterial " << given;
  }
  const struct {
    const char* text;
    // Expected genericInertia. It turns false when the text contains "inertia", even inside a
    // comment as in the second case, or calls bodyVelP, since such an effect deals with body
    // motion itself.
    bool generic;
  } texts[] = {
      {"void main() { fragColor = vec4(1.0); }", true},
      {"// the body's inertia is left to the framework\nvoid main() { fragColor = vec4(1.0); }", false},
      {"void main() { fragColor = vec4(bodyVelP(vec2(0.5)), 0.0, 1.0); }", false},
      {"void main() { fragColor = vec4(Inertia); }", true},  // the search is case-sensitive
  };
  for (const auto& t : texts) {
    TestEffectRecipe recipe;
    recipe.text = t.text;
    EXPECT_EQ(TestEffect(recipe).genericInertia, t.generic) << t.text;
  }
}

TEST(SetupFX, MaterialRendersTheElementTheHostIsShown) {
  // A host value between two elements selects (and shows) the element of its
  // integer part; the debris renders that element's material, not the value's
  // nearest element.
  TestEffectRecipe recipe;
  // Differs from the row of every explicit option tried below, so a result of 5 can come only from
  // the automatic choice.
  recipe.autoMaterial = 5;
  TestEffect fx(recipe);
  const auto material = fx.GetParam("Material");
  const struct {
    float sent;
    // Option 0 gives no debris, option 1 gives autoMaterial, and from 2 on the row is the option
    // minus 2. A sent 9.5 is cut to 9 and gives row 7; rounding to 10 would give 8.
    int row;  // -1: no debris
  } cases[] = {{0.0f, -1}, {0.7f, -1}, {1.0f, 5}, {1.7f, 5}, {2.5f, 0}, {9.5f, 7}, {11.0f, 9}, {11.9f, 9}};
  for (const auto& c : cases) {
    material->SetValue(c.sent);
    const float rendered = material->GetRenderValue();
    EXPECT_EQ(rendered, std::trunc(c.sent)) << c.sent;
    EXPECT_EQ(debrisMaterialRow(debrisOptionIndex(rendered), fx.autoMaterial), c.row) << c.sent;
  }
}

TEST(SetupFX, DisplayNamesReplaceEveryUnderscore) {
  TestEffectRecipe recipe;
  recipe.ownParams = {ParamRange::Create("Very_Long_Name", 0, {0, 1}), ParamRange::Create("Plain", 0, {0, 1})};
  TestEffect fx(recipe);
  const auto names = fx.paramNames();
  ASSERT_EQ(names[0], "Very_Long_Name");
  EXPECT_EQ(fx.displayName(0), "Very Long Name");
  EXPECT_EQ(fx.displayName(1), "Plain");
  // Goes through the framework's parameters as well as the two own ones, so Edge_Smooth must show
  // as "Edge Smooth".
  for (unsigned i = 0; i < names.size(); ++i) {
    std::string expected = names[i];
    for (char& ch : expected)
      if (ch == '_') ch = ' ';
    EXPECT_EQ(fx.displayName(i), expected);
  }
}

TEST(SetupFX, TorvaneConfiguration) {
  VISK_Torvane fx;
  // Seven own parameters plus the fifteen of the framework.
  EXPECT_EQ(fx.GetNumParams(), 22u);
  EXPECT_EQ(fx.autoMaterial, 5);
  EXPECT_TRUE(fx.motionFields);
  EXPECT_TRUE(fx.motionReveal);
  EXPECT_TRUE(fx.genericInertia);
}

}  // namespace
