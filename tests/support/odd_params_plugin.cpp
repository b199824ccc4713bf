// A plugin whose parameter table is odd in every way the host kit has a rule
// for: an empty range, a default outside its range, an integer range that is
// not whole, a text parameter, options whose values are not 0..n-1, a switch;
// built with ODD_INVERTED_RANGE it also has a range whose min is above its max.
// It answers the information calls, initialises (saying so in the host's
// log, as it says its deinitialisation and each refused instance), and
// refuses instances: the hosts'
// agreement test reads its table, the host kit's test counts its
// initialisations.
#include <cstring>

#include "sdk/ffgl_abi.h"

namespace {

struct OddParam {
  const char* name;
  const char* display;
  uint32_t type;
  float min, max, defaultValue;
  const char* const* labels;
  const float* values;
  uint32_t count;
};

const char* const kModeLabels[] = {"Low", "Mid", "High"};
const float kModeValues[] = {10.0f, 20.0f, 40.0f};

const OddParam kParams[] = {
    {"Fixed", "Fixed Level", FF_TYPE_STANDARD, 0.5f, 0.5f, 0.5f, nullptr, nullptr, 0},
    {"Caption", "Caption", FF_TYPE_TEXT, 0.0f, 1.0f, 0.0f, nullptr, nullptr, 0},
    {"Mode", "Mode", FF_TYPE_OPTION, 0.0f, 1.0f, 20.0f, kModeLabels, kModeValues, 3},
    {"Gain", "Gain", FF_TYPE_STANDARD, 0.0f, 2.0f, 3.0f, nullptr, nullptr, 0},
    {"Steps", "Steps", FF_TYPE_INTEGER, 0.5f, 8.7f, 2.4f, nullptr, nullptr, 0},
    {"Bypass", "Bypass", FF_TYPE_BOOLEAN, 0.0f, 1.0f, 1.0f, nullptr, nullptr, 0},
#ifdef ODD_INVERTED_RANGE
    {"Shift", "Shift", FF_TYPE_STANDARD, 5.0f, 2.0f, 3.0f, nullptr, nullptr, 0},
#endif
};
constexpr uint32_t kCount = sizeof kParams / sizeof kParams[0];

FFPluginInfoRecord info() {
  FFPluginInfoRecord r{};
  r.apiMajor = 2;
  r.apiMinor = 1;
  std::memcpy(r.uniqueId, "KODD", 4);
  std::memcpy(r.name, "Odd Params", 10);
  r.pluginType = FF_EFFECT;
  return r;
}

FFMixed u32(uint32_t v) {
  FFMixed m;
  m.PointerValue = nullptr;
  m.UIntValue = v;
  return m;
}
FFMixed ptr(const void* p) {
  FFMixed m;
  m.PointerValue = const_cast<void*>(p);
  return m;
}
FFMixed bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return u32(b);
}
const OddParam* param(uint32_t index) { return index < kCount ? &kParams[index] : nullptr; }

FFLogFn g_log = nullptr;
FFMixed logged(const char* line) {
  if (g_log) g_log(line);
  return u32(FF_SUCCESS);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void SetLogCallback(FFLogFn log) { g_log = log; }

__attribute__((visibility("default"))) FFMixed plugMain(uint32_t code, FFMixed input, FFInstanceID) {
  static const FFPluginInfoRecord record = info();
  switch (code) {
    case FF_GET_INFO: return ptr(&record);
    case FF_INITIALISE_V2: return logged("odd params: initialised");
    case FF_DEINITIALISE: return logged("odd params: deinitialised");
    case FF_GET_NUM_PARAMETERS: return u32(kCount);
    case FF_GET_PARAMETER_NAME: return param(input.UIntValue) ? ptr(param(input.UIntValue)->name) : ptr(nullptr);
    case FF_GET_PARAMETER_TYPE: return param(input.UIntValue) ? u32(param(input.UIntValue)->type) : u32(FF_FAIL);
    case FF_GET_PARAMETER_DEFAULT:
      return param(input.UIntValue) ? bits(param(input.UIntValue)->defaultValue) : u32(FF_FAIL);
    case FF_GET_NUM_PARAMETER_ELEMENTS:
      return param(input.UIntValue) ? u32(param(input.UIntValue)->count) : u32(FF_FAIL);
    case FF_GET_RANGE: {
      auto* r = static_cast<FFGetRangeRecord*>(input.PointerValue);
      const OddParam* p = r ? param(r->index) : nullptr;
      if (!p) return u32(FF_FAIL);
      r->range = FFRange{p->min, p->max};
      return u32(FF_SUCCESS);
    }
    case FF_GET_PARAMETER_ELEMENT_NAME:
    case FF_GET_PARAMETER_ELEMENT_VALUE: {
      const auto* e = static_cast<const FFElementRecord*>(input.PointerValue);
      const OddParam* p = e ? param(e->index) : nullptr;
      if (!p || e->element >= p->count) return code == FF_GET_PARAMETER_ELEMENT_NAME ? ptr(nullptr) : u32(FF_FAIL);
      return code == FF_GET_PARAMETER_ELEMENT_NAME ? ptr(p->labels[e->element]) : bits(p->values[e->element]);
    }
    case FF_GET_PARAM_DISPLAY_NAME: {
      auto* s = static_cast<FFGetStringRecord*>(input.PointerValue);
      const OddParam* p = s ? param(s->index) : nullptr;
      if (!p || !s->buffer.address || s->buffer.maxToWrite == 0) return u32(FF_FAIL);
      std::strncpy(s->buffer.address, p->display, s->buffer.maxToWrite);
      s->buffer.address[s->buffer.maxToWrite - 1] = '\0';
      return u32(FF_SUCCESS);
    }
    case FF_INSTANTIATE_GL:
      logged("odd params: instance refused");
      return ptr(FF_FAIL_POINTER);
    default: return u32(FF_FAIL);
  }
}

}  // extern "C"
