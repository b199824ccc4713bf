// The FFGL plugin file as the module and its filters' instances share it.
// libobs unloads modules before it destroys the sources still alive at
// obs_shutdown (on its destruction thread, a moment later), so the module
// cannot end the file's life on its own: the module holds the file from
// obs_module_load to obs_module_unload and every plugin instance holds it from
// FF_INSTANTIATE_GL to FF_DEINSTANTIATE_GL. Whichever lets go last sends
// FF_DEINITIALISE and unloads the file, in any order and on any thread.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "host/loaded_plugin.h"
#include "host/plugin_file.h"
#include "obs/param_props.h"

namespace kobs {

class PluginFile {
 public:
  // obs_module_load: takes the chosen file through the host kit (loaded,
  // checked, its table read, FF_INITIALISE_V2); the module's hold. A failure
  // is logged and kept in error(): the filters then pass the picture through.
  void load(const host::PluginChoice& choice);
  // obs_module_unload: the module's hold goes.
  void moduleUnloaded();

  // An instance's hold, taken before FF_INSTANTIATE_GL; false when the file
  // cannot be used or is already gone. Every true is matched by one letGo,
  // after the instance's FF_DEINSTANTIATE_GL.
  bool hold();
  void letGo();

  bool usable() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::vector<Param>& params() const { return params_; }
  // Calls into the file: only while holding it.
  const host::PluginLibrary& library() const { return plugin_.library(); }

 private:
  void release();  // the last hold went: FF_DEINITIALISE (the host kit's count), unload

  std::mutex mutex_;
  int holds_ = 0;  // the module's and one per instance, under mutex_
  host::LoadedPlugin plugin_;
  std::string error_;         // why the file cannot be used (empty: usable)
  std::vector<Param> params_;  // the settable ones; kept after the file goes: settings still read them
};

// The one plugin file. Never destroyed: a filter may still hold it while the
// process's static objects are destroyed (libobs destroys sources on a thread
// of its own), and the last holder unloads it.
PluginFile& pluginFile();

}  // namespace kobs
