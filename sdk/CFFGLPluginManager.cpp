/*
 * Keeps the parameter table, where a row's position is its index, and gathers change flags on each
 * row until they are fetched.
 */
#include "sdk/CFFGLPluginManager.h"

unsigned CFFGLPluginManager::AddParamInfo(ParamInfo info) {
  if (info.displayName.empty()) info.displayName = info.name;
  params_.push_back(std::move(info));
  return unsigned(params_.size() - 1);
}

void CFFGLPluginManager::SetParamDisplayName(unsigned index, const std::string& name, bool notifyHost) {
  if (index >= params_.size()) return;
  params_[index].displayName = name;
  if (notifyHost) params_[index].pendingEvents |= FF_EVENT_FLAG_DISPLAY_NAME;
}

uint32_t CFFGLPluginManager::PendingEventCount() const {
  uint32_t n = 0;
  for (const auto& p : params_) n += p.pendingEvents != 0 ? 1 : 0;
  return n;
}

uint32_t CFFGLPluginManager::ConsumeEvents(FFParamEvent* out, uint32_t max) {
  uint32_t written = 0;
  // With max 2 and events on rows 0, 3 and 5, rows 0 and 3 are written and cleared; row 5 keeps
  // its flags for the next call.
  for (unsigned i = 0; i < params_.size() && written < max; ++i) {
    if (params_[i].pendingEvents == 0) continue;
    out[written].index = i;
    out[written].flags = params_[i].pendingEvents;
    params_[i].pendingEvents = 0;
    ++written;
  }
  return written;
}
