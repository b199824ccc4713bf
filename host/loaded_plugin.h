// A plugin file taken into use the one way every host takes it: loaded,
// checked (an FFGL 2 effect or source plugin), its parameter table read and
// FF_INITIALISE_V2 sent once per process, however many hosts in the process
// open the same file (a GStreamer element per pipeline, the OBS module, a
// test beside them); FF_DEINITIALISE goes after the last one closes it.
//
// FX_DEMO_CLOCK is set before the first load (unless the environment has it):
// the plugin's clock follows the host time each host sends with a frame, not
// the wall clock. Other plugins ignore it.
#pragma once
#include <string>

#include "host/param_table.h"
#include "host/plugin_library.h"

namespace host {

class LoadedPlugin {
 public:
  LoadedPlugin() = default;
  ~LoadedPlugin() { close(); }
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;

  // `how` names where the path came from in a message ("--plugin", "from
  // KELO_TORVANE_PLUGIN", "beside the module"). `log`, when given, is set as
  // the plugin's log callback before it is initialised and taken back when
  // it closes (after FF_DEINITIALISE, whose words still reach the host). False with error():
  //   "cannot load the plugin file P (how): ..." (no file, not a library,
  //   no plugMain), or
  //   "the plugin file P cannot be used: ..." (an older FFGL, a mixer, a
  //   refused table, a refused FF_INITIALISE_V2).
  bool open(const std::string& path, const std::string& how, FFLogFn log = nullptr);
  // FF_DEINITIALISE when this was the process's last open use of the file, then unloaded.
  void close();
  bool isOpen() const { return open_; }

  const std::string& error() const { return error_; }
  // Which of the two the refusal was, and its words without the file's name
  // ("plugin not found: P", "it is a mixer; ..."), for a host that names the
  // file in a message of its own.
  enum class Refusal { None, NotLoaded, NotUsable };
  Refusal refusal() const { return refusal_; }
  const std::string& reason() const { return reason_; }
  const std::string& path() const { return path_; }
  const std::string& how() const { return how_; }
  const std::string& name() const { return table_.pluginName; }
  const ParamTable& table() const { return table_; }
  const PluginLibrary& library() const { return library_; }

 private:
  bool fail(const std::string& why);
  bool notLoaded(const std::string& why);
  PluginLibrary library_;
  ParamTable table_;
  std::string path_, how_, error_, reason_;
  Refusal refusal_ = Refusal::None;
  bool open_ = false, logSet_ = false;
};

}  // namespace host
