// Where the OBS filter takes the FFGL plugin file from, first match wins:
//   1. KELO_TORVANE_PLUGIN in the environment (a full path; used as given,
//      even when nothing is there, so a wrong path is reported, not skipped);
//   2. KeloTorvane.so in a folder of KELO_TORVANE_PLUGIN_PATH (':'-separated,
//      the GStreamer element's variable);
//   3. KeloTorvane.so beside the OBS module;
//   4. the installed copy, <libdir>/kelotorvane/KeloTorvane.so.
#pragma once
#include <string>

namespace kobs {

constexpr const char* kPluginEnv = "KELO_TORVANE_PLUGIN";
constexpr const char* kPluginPathEnv = "KELO_TORVANE_PLUGIN_PATH";
constexpr const char* kPluginFileName = "KeloTorvane.so";

struct PluginFileChoice {
  std::string path;
  const char* how = "";  // "from KELO_TORVANE_PLUGIN", "from KELO_TORVANE_PLUGIN_PATH", "beside the module", "installed"
};

// `file`, `folders`: the two variables' values or null; `moduleDir` and
// `installDir`: folders (empty: none). A candidate that does not exist is passed over, except the
// environment's; with no candidate at all the path beside the module is
// returned, so the error names where the file was expected.
PluginFileChoice choosePluginFile(const char* file, const char* folders, const std::string& moduleDir,
                                  const std::string& installDir);

// The folder of the shared object holding this code (empty if unknown).
std::string thisModuleDir();

}  // namespace kobs
