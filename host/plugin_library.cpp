/*
 * Wraps an FFGL plugin's single entry point, plugMain, in typed calls. load() or attach() supplies
 * the function pointers first; after that, each request packs its argument into an FFMixed, or
 * into a record on the stack whose address goes in the FFMixed, and unpacks the answer. Floats
 * cross as their raw bits in UIntValue. The calls use main_ without testing it, so they need a
 * successful load() or attach() before them and no unload() since.
 */
#include "host/plugin_library.h"

#include <vector>

#include "host/shared_library.h"

namespace host {

PluginLibrary::~PluginLibrary() { unload(); }

bool PluginLibrary::load(const std::string& path) {
  // Any earlier library goes first, so a failed load leaves nothing loaded rather than the old
  // plugin.
  unload();
  handle_ = shlib::open(path, error_);
  if (!handle_) return false;
  main_ = reinterpret_cast<FFPlugMainFn>(shlib::symbol(handle_, "plugMain"));
  setLog_ = reinterpret_cast<FFSetLogCallbackFn>(shlib::symbol(handle_, "SetLogCallback"));
  if (!main_) {
    // unload() leaves error_ alone, so the message survives the cleanup.
    error_ = path + " is not an FFGL plugin (no plugMain)";
    unload();
    return false;
  }
  return true;
}

// handle_ stays null here, so a later unload() forgets the pointers without closing a library.
void PluginLibrary::attach(FFPlugMainFn main, FFSetLogCallbackFn setLog) {
  unload();
  main_ = main;
  setLog_ = setLog;
}

void PluginLibrary::unload() {
  if (handle_) shlib::close(handle_);
  handle_ = nullptr;
  main_ = nullptr;
  setLog_ = nullptr;
}

void PluginLibrary::setLogCallback(FFLogFn fn) const {
  if (setLog_) setLog_(fn);
}

FFMixed PluginLibrary::call(uint32_t code, FFMixed input, FFInstanceID instance) const {
  return main_(code, input, instance);
}

uint32_t PluginLibrary::callU32(uint32_t code, uint32_t input, FFInstanceID instance) const {
  FFMixed in;
  // The pointer member is cleared before the narrower integer is written, so on 64-bit builds the
  // upper half of the union is not left indeterminate.
  in.PointerValue = nullptr;
  in.UIntValue = input;
  return main_(code, in, instance).UIntValue;
}

FFMixed PluginLibrary::callPtr(uint32_t code, const void* input, FFInstanceID instance) const {
  FFMixed in;
  in.PointerValue = const_cast<void*>(input);
  return main_(code, in, instance);
}

const FFPluginInfoRecord* PluginLibrary::info() const {
  return static_cast<const FFPluginInfoRecord*>(callPtr(FF_GET_INFO, nullptr).PointerValue);
}

std::string PluginLibrary::parameterName(uint32_t index) const {
  FFMixed in;
  in.PointerValue = nullptr;
  in.UIntValue = index;
  const char* s = static_cast<const char*>(main_(FF_GET_PARAMETER_NAME, in, nullptr).PointerValue);
  return s ? std::string(s) : std::string();
}

std::string PluginLibrary::parameterDisplayName(uint32_t index, FFInstanceID instance) const {
  std::vector<char> buf(256, '\0');
  FFGetStringRecord rec{};
  rec.index = index;
  rec.buffer.address = buf.data();
  // One byte less than the buffer is offered: of 256 zeroed bytes the plugin may fill 255, and the
  // last stays as the terminator.
  rec.buffer.maxToWrite = uint32_t(buf.size() - 1);
  if (callPtr(FF_GET_PARAM_DISPLAY_NAME, &rec, instance).UIntValue != FF_SUCCESS) return {};
  return std::string(buf.data());
}

bool PluginLibrary::parameterRange(uint32_t index, float& min, float& max) const {
  FFGetRangeRecord rec{};
  rec.index = index;
  // On failure min and max keep the caller's values.
  if (callPtr(FF_GET_RANGE, &rec).UIntValue != FF_SUCCESS) return false;
  min = rec.range.min;
  max = rec.range.max;
  return true;
}

std::string PluginLibrary::elementName(uint32_t index, uint32_t element) const {
  FFElementRecord rec{index, element};
  const char* s = static_cast<const char*>(callPtr(FF_GET_PARAMETER_ELEMENT_NAME, &rec).PointerValue);
  return s ? std::string(s) : std::string();
}

float PluginLibrary::elementValue(uint32_t index, uint32_t element) const {
  FFElementRecord rec{index, element};
  return floatFromBits(callPtr(FF_GET_PARAMETER_ELEMENT_VALUE, &rec).UIntValue);
}

FFInstanceID PluginLibrary::instantiate(uint32_t width, uint32_t height) const {
  FFGLViewportStruct vp{0, 0, width, height};
  return callPtr(FF_INSTANTIATE_GL, &vp).PointerValue;
}

uint32_t PluginLibrary::setParameter(FFInstanceID instance, uint32_t index, float value) const {
  FFSetParameterRecord rec{};
  rec.index = index;
  rec.value.PointerValue = nullptr;
  // The float travels as its bit pattern, not as a rounded integer: 1.0f is sent as 0x3F800000.
  rec.value.UIntValue = bitsFromFloat(value);
  return callPtr(FF_SET_PARAMETER, &rec, instance).UIntValue;
}

std::string PluginLibrary::parameterDisplay(FFInstanceID instance, uint32_t index) const {
  FFMixed in;
  in.PointerValue = nullptr;
  in.UIntValue = index;
  void* p = main_(FF_GET_PARAMETER_DISPLAY, in, instance).PointerValue;
  // The answer may be null or the failure pointer, and neither can be read as text.
  if (!p || p == FF_FAIL_POINTER) return {};
  return std::string(static_cast<const char*>(p));
}

uint32_t PluginLibrary::setBeat(FFInstanceID instance, float bpm, float barPhase) const {
  FFBeatInfoRecord rec{bpm, barPhase};
  return callPtr(FF_SET_BEATINFO, &rec, instance).UIntValue;
}

uint32_t PluginLibrary::resize(FFInstanceID instance, uint32_t width, uint32_t height) const {
  FFGLViewportStruct vp{0, 0, width, height};
  return callPtr(FF_RESIZE, &vp, instance).UIntValue;
}

int PluginLibrary::findParameter(const std::string& name) const {
  const uint32_t n = numParameters();
  // FF_FAIL comes back in the same integer as a count, so it must be caught before it becomes the
  // loop's bound.
  if (n == FF_FAIL) return -1;
  for (uint32_t i = 0; i < n; ++i) {
    // The lowest index wins when two parameters share a name.
    if (parameterName(i) == name || parameterDisplayName(i) == name) return int(i);
  }
  return -1;
}

}  // namespace host
