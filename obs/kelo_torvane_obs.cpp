// The OBS module: loads the FFGL plugin file once and registers the
// "Kelo Torvane" video filter (obs/fire_filter.h).
#include <obs-module.h>

#include <cstdlib>

#include "obs/fire_filter.h"
#include "obs/plugin_file.h"
#include "obs/shared_plugin_file.h"

OBS_DECLARE_MODULE()

MODULE_EXPORT const char* obs_module_name(void) { return "Kelo Torvane"; }
MODULE_EXPORT const char* obs_module_description(void) {
  return "Kelo Torvane, the pixel-fire FFGL effect, as a video filter";
}

bool obs_module_load(void) {
  // The plugin's clock follows the host time the filter sends (OBS's frame
  // time), not the wall clock; read by the plugin once, when it is loaded.
  setenv("FX_DEMO_CLOCK", "1", 0);
  const kobs::PluginFileChoice choice =
      kobs::choosePluginFile(std::getenv(kobs::kPluginEnv), std::getenv(kobs::kPluginPathEnv), kobs::thisModuleDir(),
                             KELO_PLUGIN_INSTALL_DIR);
  kobs::pluginFile().load(choice.path, choice.how);
  static const obs_source_info info = kobs::filterInfo();
  obs_register_source(&info);
  return true;
}

// The file stays while a filter's instance holds it: libobs destroys the
// sources still alive after unloading the modules.
void obs_module_unload(void) { kobs::pluginFile().moduleUnloaded(); }
