/*
 * Picks the path of the plugin file from environment values, the module's folder and the install
 * folder, and finds the module's folder by asking the dynamic linker. It opens nothing: candidates
 * are tested for existence alone, so a chosen file may still fail to load.
 */
#include "obs/plugin_file.h"

#include <dlfcn.h>
#include <unistd.h>

namespace kobs {

namespace {
bool exists(const std::string& path) { return !path.empty() && access(path.c_str(), F_OK) == 0; }
std::string inFolder(const std::string& dir) { return dir.empty() ? std::string() : dir + "/" + kPluginFileName; }
}  // namespace

PluginFileChoice choosePluginFile(const char* file, const char* folders, const std::string& moduleDir,
                                  const std::string& installDir) {
  if (file && *file) return {file, "from KELO_TORVANE_PLUGIN"};
  // Takes one folder off the front each round. An empty entry, as in "a::b", yields an empty path,
  // which exists() turns down.
  for (std::string rest = folders ? folders : ""; !rest.empty();) {
    const size_t colon = rest.find(':');
    const std::string folder = rest.substr(0, colon);
    rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    if (exists(inFolder(folder))) return {inFolder(folder), "from KELO_TORVANE_PLUGIN_PATH"};
  }
  if (exists(inFolder(moduleDir))) return {inFolder(moduleDir), "beside the module"};
  if (exists(inFolder(installDir))) return {inFolder(installDir), "installed"};
  return {moduleDir.empty() ? inFolder(installDir) : inFolder(moduleDir), "beside the module"};
}

std::string thisModuleDir() {
  Dl_info info{};
  // Looks up the shared object by the address of a function inside it, so the answer is this
  // module and not the host program.
  if (!dladdr(reinterpret_cast<void*>(&thisModuleDir), &info) || !info.dli_fname) return {};
  const std::string self = info.dli_fname;
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

}  // namespace kobs
