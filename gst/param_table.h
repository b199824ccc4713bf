// The host kit's parameter table as the elements show it: the parameters a
// property can set, each with a GStreamer-style property name and its
// options' nicks.
#pragma once
#include <string>
#include <vector>

#include "host/param_table.h"

namespace kgst {

struct ParamEntry : host::Param {
  std::string property;            // the property name ("render-scale")
  std::vector<std::string> nicks;  // option parameters: each option's nick ("toxic")
};

struct ParamTable {
  std::vector<ParamEntry> params;
  std::string pluginName;  // from the information record
};

// "Render_Scale" or "Render Scale" -> "render-scale"; other characters that a
// property name may not hold become '-', a leading digit gets "p-".
std::string propertyName(const std::string& name);

// "Alpha (Velmatte)" -> "alpha-velmatte", "75%" -> "75": an option's nick.
std::string optionNick(const std::string& label);

// The settable parameters of `from` with their property names. False with
// `error` when two of them would have the same property name.
bool propertyTable(const host::ParamTable& from, ParamTable& table, std::string& error);

}  // namespace kgst
