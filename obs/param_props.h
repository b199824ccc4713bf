// The plugin's parameters as OBS properties: sliders for ranges, lists for
// options, check boxes for switches, with the plugin's own words (its display
// names and option labels, as `kelo_render --list-params` prints them).
// Settings are kept in the plugin's units under the parameter's name; an
// option is kept as the number of its label (0 for the first).
#pragma once
#include <obs-module.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/plugin_library.h"

namespace kobs {

struct Param {
  uint32_t index = 0;
  std::string key;    // the plugin's name ("Render_Scale"): the settings key
  std::string words;  // its display name ("Render Scale"), else its name
  std::string what;   // what it does (host::parameterWords), empty if unknown
  uint32_t type = 0;  // FF_TYPE_*
  float min = 0, max = 1, defaultValue = 0;
  std::vector<std::string> labels;  // option parameters: the labels...
  std::vector<float> values;        // ...and the value each sends
  int defaultOption = 0;            // the label whose value is the default

  bool isOption() const { return type == FF_TYPE_OPTION; }
  bool isSwitch() const { return type == FF_TYPE_BOOLEAN || type == FF_TYPE_EVENT; }
  bool isInteger() const { return type == FF_TYPE_INTEGER; }
};

// Information calls only (no GL). Text, file and buffer parameters, which a
// property cannot set, are left out. Empty with `error` when the plugin does
// not answer its table.
std::vector<Param> readParams(const host::PluginLibrary& plugin, std::string& error);

// The property's tooltip: what the parameter does (the words kelo_render
// --list-params prints), then "3 to 40 (default 6)" or
// "Fire | Blue | Toxic | Purple (default Fire)".
std::string tooltip(const Param& p);

// Whether OBS's properties view (OBS 29) shows a property's long description
// by its label, with a help mark: lists, check boxes and texts. Numbers get
// theirs on the number box only, so each slider is followed by an information
// line (key aboutKey) that shows what it does.
bool descriptionOnItsLabel(obs_property_type type);
std::string aboutKey(const Param& p);

void addProperties(obs_properties_t* props, const std::vector<Param>& params);
void setDefaults(obs_data_t* settings, const std::vector<Param>& params);
// What each parameter sends (FF_SET_PARAMETER's value), in table order.
std::vector<float> valuesFrom(obs_data_t* settings, const std::vector<Param>& params);

}  // namespace kobs
