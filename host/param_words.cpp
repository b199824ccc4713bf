/*
 * Finds the explanation of a plugin parameter in a fixed table of texts. parameterWords() tests
 * the plugin's name first and then walks the table for the parameter. Both comparisons are exact,
 * including case, and an unknown name gives an empty string instead of an error. Rows are found by
 * name, so their order does not change a result as long as no name appears twice.
 */
#include "host/param_words.h"

namespace host {

namespace {

// Both pointers refer to string literals, which last for the whole run, so nothing here needs
// freeing.
struct Words {
  const char* param;
  const char* words;
};

// The effect's seven, then the framework's fifteen, in the plugin's order.
constexpr Words kTorvane[] = {
    {"Palette", "Colour ramp that fills the cells: Fire, Blue (ice), Toxic or Purple (plasma)"},
    {"Block", "Cell size in pixels of a 1080-line picture; cells scale with the output (Block 12 is 8 pixels at 720 lines)"},
    {"Intensity", "Gain from the picture's brightness to the place on the colour ramp"},
    {"Sparks", "Share of spark slots that hold a spark (at most 60 %): small sparks rising over the bright parts"},
    {"Speed", "Time scale of the drifting noise, the flicker and the sparks' rise"},
    {"Volume_3D", "Amount of volume shading on the cells"},
    {"Mix", "Blend from the input picture (0) to the effect (1), colour and alpha"},
    {"Motion_Mode", "Motion reveal: with Motion, the effect shows where the picture moves"},
    {"Motion", "How far the effect is limited to the moving parts (Motion Mode on Motion)"},
    {"Motion_Sens", "Sensitivity of the motion detection"},
    {"Motion_Decay", "How long the motion trail lasts"},
    {"Studio_3D", "Strength of the studio relief: light and shade over the picture"},
    {"Debris", "Amount of debris, pieces that break off the moving outline (needs Scope on Person); off at 0.001 and below"},
    {"Collide", "Strength of the collisions between debris pieces"},
    {"Ground", "A floor the debris lands on, above 0.5"},
    {"Material", "What the debris is: None switches it off, Auto is the effect's own (Gas Fire)"},
    {"Edge_Smooth", "Smoothing over time of the input's alpha and of the person mask"},
    {"Inertia", "How strongly the picture follows the body with lag and overshoot"},
    {"Scope", "The whole frame, or only the person the mask finds"},
    {"Mask_Source", "Where the person mask comes from: the input's alpha matte or a luma key"},
    {"Luma_Key", "Brightness threshold of the luma key"},
    {"Render_Scale", "Internal rendering size: Auto, Full, 75% or 50% of the output"},
};

}  // namespace

std::string parameterWords(const std::string& plugin, const std::string& param) {
  // Without this test another plugin's parameter that shares a name, such as Speed, would get this
  // table's text.
  if (plugin != "Kelo Torvane") return {};
  for (const Words& w : kTorvane)
    if (param == w.param) return w.words;
  // Reached when no row matches, as for "Motion Mode" with a space, since the row is spelled
  // "Motion_Mode".
  return {};
}

}  // namespace host
