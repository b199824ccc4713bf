// libgstkelotorvane: the GStreamer plugin file that registers both elements,
// with the plugin file they run as its dependency.
#include <gst/gst.h>

#include <string>

#include "gst/element_class.h"
#include "gst/elements.h"
#include "host/plugin_file.h"

namespace {

gboolean pluginInit(GstPlugin* plugin) {
  // The registry looks again when the plugin file appears, changes or goes,
  // in any folder the elements search, or when either variable changes.
  const std::string variables = std::string(host::kPluginPathVariable) + ":" + host::kPluginFileVariable;
  gst_plugin_add_dependency_simple(plugin, variables.c_str(), kgst::elementPluginFolders().c_str(),
                                   kgst::pluginFileName(), GST_PLUGIN_DEPENDENCY_FLAG_NONE);
  return kgst::registerKeloTorvane(plugin) && kgst::registerGLKeloTorvane(plugin);
}

}  // namespace

#define PACKAGE "kelotorvane"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, kelotorvane,
                  "Runs the FFGL 2 effect plugin Kelo Torvane in GStreamer pipelines", pluginInit, KELO_VERSION, "MIT/X11",
                  "Kelo Torvane", "https://kelo-torvane.invalid/")
