#include "obs/shared_plugin_file.h"

#include <obs-module.h>

namespace kobs {

namespace {
constexpr const char* kName = "Kelo Torvane";
}  // namespace

void PluginFile::load(const host::PluginChoice& choice) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!choice.found()) error_ = choice.error;
  else if (!plugin_.open(choice.path, choice.how)) error_ = plugin_.error();
  else params_ = settableParams(plugin_.table());
  if (!error_.empty()) {
    blog(LOG_WARNING, "[%s] %s; the filter passes the picture through", kName, error_.c_str());
    return;
  }
  holds_ = 1;
  blog(LOG_INFO, "[%s] plugin file %s (%s), %zu parameters", kName, plugin_.path().c_str(), plugin_.how().c_str(),
       params_.size());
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
  plugin_.close();
  blog(LOG_INFO, "[%s] plugin file %s deinitialised and unloaded", kName, plugin_.path().c_str());
}

PluginFile& pluginFile() {
  static PluginFile* const file = new PluginFile;
  return *file;
}

}  // namespace kobs
