// What the two elements share: the parameter table their properties are made
// from (read once per process through the host kit, from the plugin file the
// kit's rule chooses), the properties' specs and values, and taking the
// plugin file for a started element (the kit's load, check and
// initialisation, and the table checked against the one the properties show).
#pragma once
#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <string>

#include "gst/param_table.h"
#include "host/loaded_plugin.h"

namespace kgst {

// The plugin file's name, the variable of its folders and the folders
// searched after the variables, for the registry's dependency.
const char* pluginFileName();
std::string elementPluginFolders();

// The table (read at the first call), the file it was read from, and why it
// could not be read (empty: read).
const ParamTable& elementTable();
const std::string& elementPluginPath();
const std::string& elementTableError();
// Where the file was looked for and what to do, for a message.
std::string elementPluginAdvice();
// An element's description when the file cannot be used: why, and the advice.
std::string unusableDescription();

GParamSpec* parameterSpec(const ParamEntry& p);
GType alphaModeType();
// The value the plugin is sent for a parameter's property value.
float pluginValue(const ParamEntry& p, double v);
double propertyDefault(const ParamEntry& p);
// A parameter's property value, kept as a double whatever the property's type
// (enum, boolean, int or double), and back.
double propertyValue(const GValue* value);
void setPropertyValue(GValue* value, double v);

// The plugin's time for a buffer, as both elements send it: its stream time,
// else `last` plus the buffer's duration (or a frame at the stream's rate).
GstClockTime bufferStreamTime(GstBaseTransform* trans, GstBuffer* buffer, const GstVideoInfo& info, GstClockTime last);

// A started element's plugin file: opened through the host kit and its table
// checked against the element's. False with the element error posted on `element`.
bool takePlugin(GstElement* element, host::LoadedPlugin& plugin, const std::string& path);

}  // namespace kgst
