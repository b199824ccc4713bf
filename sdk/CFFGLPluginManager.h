// Parameter table and input counts of a plugin: what the host's information
// queries read. Each row holds the quickstart parameter object that keeps the
// value, so the table of descriptions and the table of values are one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <memory>

#include "sdk/ffgl_abi.h"
#include "sdk/ffglqs_params.h"

struct ParamElement {
  std::string name;
  float value = 0.0f;
};

struct ParamInfo {
  std::string name;
  std::string displayName;
  uint32_t type = FF_TYPE_STANDARD;
  float defaultValue = 0.0f;
  FFRange range{0.0f, 1.0f};
  std::vector<ParamElement> elements;
  uint32_t usage = FF_USAGE_STANDARD;
  bool visible = true;
  std::string group;
  uint64_t pendingEvents = 0;
  std::shared_ptr<ffglqs::Param> param;  // holds the value; set with the row
};

class CFFGLPluginManager {
 public:
  CFFGLPluginManager() = default;
  virtual ~CFFGLPluginManager() = default;
  CFFGLPluginManager(const CFFGLPluginManager&) = delete;
  CFFGLPluginManager& operator=(const CFFGLPluginManager&) = delete;

  unsigned GetNumParams() const { return unsigned(params_.size()); }
  // Null for an index past the last parameter.
  const ParamInfo* GetParamInfo(unsigned index) const { return index < params_.size() ? &params_[index] : nullptr; }
  unsigned GetMinInputs() const { return minInputs_; }
  unsigned GetMaxInputs() const { return maxInputs_; }
  bool IsTimeSupported() const { return timeSupported_; }
  bool CanUseTopLeftOrientation() const { return topLeftSupported_; }

  // Change notifications (code 46): count, then fetch-and-clear.
  uint32_t PendingEventCount() const;
  uint32_t ConsumeEvents(FFParamEvent* out, uint32_t max);

 protected:
  void SetMinInputs(unsigned n) { minInputs_ = n; }
  void SetMaxInputs(unsigned n) { maxInputs_ = n; }
  void SetTimeSupported(bool on) { timeSupported_ = on; }
  void SetTopLeftOrientationSupport(bool on) { topLeftSupported_ = on; }
  unsigned AddParamInfo(ParamInfo info);
  // notifyHost false sets the name silently (no DISPLAY_NAME event).
  void SetParamDisplayName(unsigned index, const std::string& name, bool notifyHost);
  ParamInfo* MutableParamInfo(unsigned index) { return index < params_.size() ? &params_[index] : nullptr; }

 private:
  std::vector<ParamInfo> params_;
  unsigned minInputs_ = 0;
  unsigned maxInputs_ = 0;
  bool timeSupported_ = true;
  bool topLeftSupported_ = false;
};
