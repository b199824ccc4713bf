// Loads an FFGL 2 plugin file and calls it only through its exported entry
// points, exactly as a third-party host does.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "sdk/ffgl_abi.h"

namespace host {

inline float floatFromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
inline uint32_t bitsFromFloat(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

class PluginLibrary {
 public:
  PluginLibrary() = default;
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // Loads the file and looks up plugMain (required) and SetLogCallback (optional).
  bool load(const std::string& path);
  // Drives entry points already in this process (the plugin's code linked in).
  void attach(FFPlugMainFn main, FFSetLogCallbackFn setLog);
  void unload();
  bool loaded() const { return main_ != nullptr; }
  // The entry point: the same for every load of one file in a process.
  FFPlugMainFn entryPoint() const { return main_; }
  const std::string& error() const { return error_; }
  bool hasLogCallback() const { return setLog_ != nullptr; }
  void setLogCallback(FFLogFn fn) const;

  FFMixed call(uint32_t code, FFMixed input, FFInstanceID instance = nullptr) const;
  uint32_t callU32(uint32_t code, uint32_t input = 0, FFInstanceID instance = nullptr) const;
  FFMixed callPtr(uint32_t code, const void* input, FFInstanceID instance = nullptr) const;

  // Conveniences over the codes.
  const FFPluginInfoRecord* info() const;
  uint32_t numParameters() const { return callU32(FF_GET_NUM_PARAMETERS); }
  std::string parameterName(uint32_t index) const;
  // Display name through the host string buffer (code 51); empty on failure.
  std::string parameterDisplayName(uint32_t index, FFInstanceID instance = nullptr) const;
  uint32_t parameterType(uint32_t index) const { return callU32(FF_GET_PARAMETER_TYPE, index); }
  float parameterDefault(uint32_t index) const { return floatFromBits(callU32(FF_GET_PARAMETER_DEFAULT, index)); }
  bool parameterRange(uint32_t index, float& min, float& max) const;
  uint32_t numElements(uint32_t index) const { return callU32(FF_GET_NUM_PARAMETER_ELEMENTS, index); }
  std::string elementName(uint32_t index, uint32_t element) const;
  float elementValue(uint32_t index, uint32_t element) const;

  // Instance calls.
  FFInstanceID instantiate(uint32_t width, uint32_t height) const;  // FF_FAIL_POINTER on failure
  uint32_t deinstantiate(FFInstanceID instance) const { return callU32(FF_DEINSTANTIATE_GL, 0, instance); }
  uint32_t setParameter(FFInstanceID instance, uint32_t index, float value) const;
  float getParameter(FFInstanceID instance, uint32_t index) const {
    return floatFromBits(callU32(FF_GET_PARAMETER, index, instance));
  }
  std::string parameterDisplay(FFInstanceID instance, uint32_t index) const;
  uint32_t setTime(FFInstanceID instance, double seconds) const { return callPtr(FF_SET_TIME, &seconds, instance).UIntValue; }
  uint32_t setBeat(FFInstanceID instance, float bpm, float barPhase) const;
  uint32_t resize(FFInstanceID instance, uint32_t width, uint32_t height) const;

  // Finds a parameter by name or display name; -1 when absent.
  int findParameter(const std::string& name) const;

 private:
  void* handle_ = nullptr;
  FFPlugMainFn main_ = nullptr;
  FFSetLogCallbackFn setLog_ = nullptr;
  std::string error_;
};

}  // namespace host
