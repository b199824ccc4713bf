#include "host/loaded_plugin.h"

#include <map>
#include <mutex>

#include "host/shared_library.h"

namespace host {

namespace {

// How many open uses each plugin file has in the process, by its entry point
// (one per file however often it is loaded: the loader hands back the same code).
std::mutex usesMutex;
std::map<FFPlugMainFn, int>& uses() {
  static std::map<FFPlugMainFn, int> counts;
  return counts;
}

}  // namespace

bool LoadedPlugin::notLoaded(const std::string& why) {
  refusal_ = Refusal::NotLoaded;
  reason_ = why;
  error_ = "cannot load the plugin file " + path_ + " (" + how_ + "): " + why;
  return false;
}

bool LoadedPlugin::fail(const std::string& why) {
  refusal_ = Refusal::NotUsable;
  reason_ = why;
  error_ = "the plugin file " + path_ + " cannot be used: " + why;
  if (logSet_) library_.setLogCallback(nullptr);
  logSet_ = false;
  library_.unload();
  table_ = ParamTable{};
  return false;
}

bool LoadedPlugin::open(const std::string& path, const std::string& how, FFLogFn log) {
  close();
  path_ = path;
  how_ = how;
  error_.clear();
  reason_.clear();
  refusal_ = Refusal::None;
  shlib::setDefaultEnvironment("FX_DEMO_CLOCK", "1");
  if (!shlib::fileExists(path)) return notLoaded("plugin not found: " + path);
  // The loader searches the library path for a bare name; a file name here means a file.
  const std::string where = path.find_first_of("/\\") == std::string::npos ? "./" + path : path;
  if (!library_.load(where)) {
    const std::string why = library_.error();
    return notLoaded(why.find("no plugMain") != std::string::npos ? path + " is not an FFGL plugin (it has no plugMain)"
                                                                  : path + " is not an FFGL plugin: " + why);
  }
  const FFPluginInfoRecord* info = library_.info();
  if (!info) return fail("it gives no plugin information");
  if (info->apiMajor < 2)
    return fail("it is an FFGL " + std::to_string(info->apiMajor) + "." + std::to_string(info->apiMinor) +
                " plugin; only FFGL 2 plugins are supported");
  if (info->pluginType != FF_EFFECT && info->pluginType != FF_SOURCE)
    return fail("it is a mixer; only effect and source plugins take one input");
  std::string why;
  if (!readParamTable(library_, table_, why)) return fail(why);
  if (log) {
    library_.setLogCallback(log);
    logSet_ = true;
  }
  {
    std::lock_guard<std::mutex> lock(usesMutex);
    int& count = uses()[library_.entryPoint()];
    if (count == 0 && library_.callU32(FF_INITIALISE_V2) != FF_SUCCESS) {
      uses().erase(library_.entryPoint());
      return fail("it refused to initialise (FF_INITIALISE_V2)");
    }
    ++count;
  }
  open_ = true;
  return true;
}

void LoadedPlugin::close() {
  if (open_) {
    std::lock_guard<std::mutex> lock(usesMutex);
    auto it = uses().find(library_.entryPoint());
    if (it != uses().end() && --it->second == 0) {
      library_.callU32(FF_DEINITIALISE);  // what it logs on the way out still reaches the host
      uses().erase(it);
    }
    if (logSet_) library_.setLogCallback(nullptr);
  }
  open_ = logSet_ = false;
  library_.unload();
}

}  // namespace host
