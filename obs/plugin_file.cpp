#include "obs/plugin_file.h"

namespace kobs {

host::PluginChoice choosePluginFile(const char* file, const char* folders, const std::string& moduleDir,
                                    const std::string& installDir) {
  host::PluginSearch search;
  search.file = file ? file : "";
  search.folders = folders ? folders : "";
  search.hostFolders.push_back({moduleDir, "beside the module"});
  search.installFolder = installDir;
  return host::choosePluginFile(search);
}

}  // namespace kobs
