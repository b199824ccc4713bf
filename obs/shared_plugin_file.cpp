#include "obs/shared_plugin_file.h"

#include <obs-module.h>

namespace kobs {

namespace {
constexpr const char* kName = "Kelo Torvane";
}  // namespace

void PluginFile::load(const std::string& file, const char* how) {
  std::lock_guard<std::mutex> lock(mutex_);
  path_ = file;
  if (!library_.load(path_)) {
    error_ = "cannot load the plugin file " + path_ + " (" + how + "): " + library_.error();
  } else if (const FFPluginInfoRecord* info = library_.info(); !info || info->apiMajor < 2 || info->pluginType != 0) {
    error_ = "the file " + path_ + " is not an FFGL 2 effect plugin";
  } else {
    params_ = readParams(library_, error_);
    if (error_.empty() && library_.callU32(FF_INITIALISE_V2) != FF_SUCCESS) error_ = "FF_INITIALISE_V2 failed on " + path_;
    if (!error_.empty()) error_ = "the plugin file " + path_ + " cannot be used: " + error_;
  }
  if (!error_.empty()) {
    blog(LOG_WARNING, "[%s] %s; the filter passes the picture through", kName, error_.c_str());
    params_.clear();
    library_.unload();
    return;
  }
  holds_ = 1;
  blog(LOG_INFO, "[%s] plugin file %s (%s), %zu parameters", kName, path_.c_str(), how, params_.size());
}

void PluginFile::moduleUnloaded() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (holds_ == 0) return;  // never loaded
  blog(LOG_INFO, "[%s] module unloaded with %d plugin instance(s) alive", kName, holds_ - 1);
  if (--holds_ == 0) release();
}

bool PluginFile::hold() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (holds_ == 0) return false;
  ++holds_;
  return true;
}

void PluginFile::letGo() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (holds_ > 0 && --holds_ == 0) release();
}

void PluginFile::release() {
  library_.callU32(FF_DEINITIALISE);
  library_.unload();
  blog(LOG_INFO, "[%s] plugin file %s deinitialised and unloaded", kName, path_.c_str());
}

PluginFile& pluginFile() {
  static PluginFile* const file = new PluginFile;
  return *file;
}

}  // namespace kobs
