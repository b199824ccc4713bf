// What the two elements of the plugin file share: the parameter table their
// properties are made from (read once, from a temporary load of the FFGL
// plugin file), the properties' specs and values, and taking the plugin file
// for a started element (loaded, checked against the table, initialised once
// per process).
#pragma once
#include <gst/gst.h>

#include <string>

#include "gst/param_table.h"
#include "host/plugin_library.h"

namespace kgst {

// The table (read at the first call), the file it was read from, and why it
// could not be read (empty: read).
const ParamTable& elementTable();
const std::string& elementPluginPath();
const std::string& elementTableError();
// Where the file was looked for and what to do, for a message.
std::string elementPluginAdvice();

GParamSpec* parameterSpec(const ParamEntry& p);
GType alphaModeType();
// The value the plugin is sent for a parameter's property value.
float pluginValue(const ParamEntry& p, double v);
double propertyDefault(const ParamEntry& p);
// A parameter's property value, kept as a double whatever the property's type
// (enum, boolean, int or double), and back.
double propertyValue(const GValue* value);
void setPropertyValue(GValue* value, double v);

struct TakenPlugin {
  bool loaded = false;  // false: the file did not load (plugin.error() says why)
  std::string why;      // loaded but unusable (the file is unloaded again)
  bool ok() const { return loaded && why.empty(); }
};
TakenPlugin takePlugin(host::PluginLibrary& plugin, const std::string& path, bool& initialised);
// Deinitialises after the last started element, and unloads.
void releasePlugin(host::PluginLibrary& plugin, bool& initialised);

// Registers glkelotorvane, the element for frames in GL memory.
bool registerGLElement(GstPlugin* plugin);

}  // namespace kgst
