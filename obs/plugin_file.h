// Where the OBS module takes the FFGL plugin file from: the host kit's rule
// (host/plugin_file.h) with the module's own folder as the host's folder.
#pragma once
#include <string>

#include "host/plugin_file.h"

namespace kobs {

// `file`, `folders`: KELO_TORVANE_PLUGIN's and KELO_TORVANE_PLUGIN_PATH's
// values or null; `moduleDir` and `installDir`: folders (empty: none).
host::PluginChoice choosePluginFile(const char* file, const char* folders, const std::string& moduleDir,
                                    const std::string& installDir);

}  // namespace kobs
