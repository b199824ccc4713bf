// The OBS module: takes the FFGL plugin file once and registers the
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
  // The host kit's rule: the variables, beside the module, installed.
  kobs::pluginFile().load(kobs::choosePluginFile(std::getenv(host::kPluginFileVariable),
                                                 std::getenv(host::kPluginPathVariable), host::thisModuleFolder(),
                                                 KELO_PLUGIN_INSTALL_DIR));
  static const obs_source_info info = kobs::filterInfo();
  obs_register_source(&info);
  return true;
}

// The file stays while a filter's instance holds it: libobs destroys the
// sources still alive after unloading the modules.
void obs_module_unload(void) { kobs::pluginFile().moduleUnloaded(); }
