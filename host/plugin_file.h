// Which plugin file a host runs: one rule for every host, first match wins:
//   1. a file the host was given (kelo_render's --plugin, the element's
//      plugin-path property), used as given;
//   2. the file KELO_TORVANE_PLUGIN names, used as given (a wrong path is
//      reported, not skipped);
//   3. KeloTorvane.so in a folder of KELO_TORVANE_PLUGIN_PATH (':'-separated,
//      ';' on Windows);
//   4. KeloTorvane.so in the host's own folders (beside the OBS module, the
//      folder above the GStreamer element, the renderer's install layout and
//      build tree), in the order the host gives them;
//   5. KeloTorvane.so in the install folder compiled in.
// With none found the choice is empty and says where it looked.
#pragma once
#include <string>
#include <vector>

namespace host {

constexpr const char* kPluginFileVariable = "KELO_TORVANE_PLUGIN";
constexpr const char* kPluginPathVariable = "KELO_TORVANE_PLUGIN_PATH";
#ifdef _WIN32
constexpr const char* kPluginFileName = "KeloTorvane.dll";
constexpr char kSearchPathSeparator = ';';
#else
constexpr const char* kPluginFileName = "KeloTorvane.so";
constexpr char kSearchPathSeparator = ':';
#endif

// A folder a host looks in and how its log names it ("beside the module").
struct PluginFolder {
  std::string path;
  std::string how;
};

struct PluginSearch {
  std::string given;     // a file the host was given; empty: none
  std::string givenHow;  // how a message names it ("--plugin", "the plugin-path property")
  std::string file;      // KELO_TORVANE_PLUGIN's value
  std::string folders;   // KELO_TORVANE_PLUGIN_PATH's value
  std::vector<PluginFolder> hostFolders;
  std::string installFolder;  // empty: none
  // The two variables read from the environment, the rest empty.
  static PluginSearch fromEnvironment();
};

struct PluginChoice {
  std::string path;    // empty: no file found
  std::string how;     // "from KELO_TORVANE_PLUGIN", "installed", ...
  std::string looked;  // the folders searched, ", "-separated
  std::string error;   // with no path: "KeloTorvane.so is in none of <looked>"
  bool found() const { return !path.empty(); }
};

PluginChoice choosePluginFile(const PluginSearch& search);

// The folders of KELO_TORVANE_PLUGIN_PATH's value, empty ones left out.
std::vector<std::string> splitSearchPath(const std::string& folders);

// The folder of the program or shared object holding this code (the host
// library is linked into each host): "." when unknown.
std::string thisModuleFolder();

}  // namespace host
