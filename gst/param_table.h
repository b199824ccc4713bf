// A plugin's parameter table as the element shows it: read once through the
// binary interface, each parameter with a GStreamer-style property name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/plugin_library.h"

namespace kgst {

struct ParamOption {
  std::string label;  // the plugin's element name ("Toxic")
  std::string nick;   // its property nick ("toxic")
  float value = 0;    // what FF_SET_PARAMETER sends for it
};

struct ParamEntry {
  uint32_t index = 0;
  std::string name;        // the plugin's name ("Render_Scale")
  std::string display;     // its display name ("Render Scale")
  std::string property;    // the property name ("render-scale")
  uint32_t type = 0;       // FF_TYPE_*
  float min = 0, max = 1;  // the range (options: 0 .. count - 1)
  float defaultValue = 0;  // in the plugin's units
  std::vector<ParamOption> options;  // option parameters only
  int defaultOption = 0;             // the option whose value is the default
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

// Reads the table of a loaded plugin (information calls only, no GL).
// False with `error` when the plugin answers something the element cannot show.
bool readParamTable(const host::PluginLibrary& plugin, ParamTable& table, std::string& error);

}  // namespace kgst
