// The plugin's parameters (the host kit's table) as OBS properties: sliders
// for ranges, lists for options, check boxes for switches, with the plugin's
// own words (its display names and option labels, as `kelo_render
// --list-params` prints them). Settings are kept in the plugin's units under
// the parameter's name; an option is kept as the number of its label (0 for
// the first). Text, file and buffer parameters, which a property cannot set,
// are not shown.
#pragma once
#include <obs-module.h>

#include <string>
#include <vector>

#include "host/param_table.h"

namespace kobs {

using Param = host::Param;

// The parameters the filter shows and sets, in table order.
std::vector<Param> settableParams(const host::ParamTable& table);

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
