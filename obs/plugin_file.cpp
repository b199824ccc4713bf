#include "obs/plugin_file.h"

#include <dlfcn.h>
#include <unistd.h>

namespace kobs {

namespace {
bool exists(const std::string& path) { return !path.empty() && access(path.c_str(), F_OK) == 0; }
std::string inFolder(const std::string& dir) { return dir.empty() ? std::string() : dir + "/" + kPluginFileName; }
}  // namespace

PluginFileChoice choosePluginFile(const char* env, const std::string& moduleDir, const std::string& installDir) {
  if (env && *env) return {env, "from KELO_TORVANE_PLUGIN"};
  if (exists(inFolder(moduleDir))) return {inFolder(moduleDir), "beside the module"};
  if (exists(inFolder(installDir))) return {inFolder(installDir), "installed"};
  return {moduleDir.empty() ? inFolder(installDir) : inFolder(moduleDir), "beside the module"};
}

std::string thisModuleDir() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&thisModuleDir), &info) || !info.dli_fname) return {};
  const std::string self = info.dli_fname;
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

}  // namespace kobs
