// plugMain's table: for each function code, which plugin answers it and the
// handler that does. Codes not in the table answer FF_FAIL.
#pragma once
#include <cstdint>
#include <cstring>

#include "sdk/CFFGLPlugin.h"
#include "sdk/ffgl_abi.h"

namespace ffgl {

// Which plugin a code is answered by.
enum class Scope : uint8_t {
  None,                 // no plugin: library-wide calls
  Prototype,            // the prototype, whatever instance the host names
  Instance,             // a live instance; null or unknown pointers are refused
  InstanceOrPrototype,  // a live instance, or the prototype for a null pointer
};

// The answer when the scope names no plugin (an unknown instance, or a
// prototype that could not be made).
enum class Refusal : uint8_t {
  Fail,         // FF_FAIL
  NullPointer,  // a null pointer, for calls that answer text
  FailPointer,  // the pointer 0xFFFFFFFF, for calls that answer a pointer
};

struct HostCallArgs {
  CFFGLPlugin* plugin;  // as the scope resolved it; null only for Scope::None
  uint32_t in32;        // integer inputs: the low 32 bits only
  FFMixed input;
};

using HostCallHandler = FFMixed (*)(const HostCallArgs&);

struct HostCall {
  uint32_t code;
  Scope scope;
  Refusal refusal;
  HostCallHandler handle;
};

// The table's entry for the code, or null.
const HostCall* findHostCall(uint32_t code);

// Answers: the whole 8 bytes are always defined.
inline FFMixed answer32(uint32_t value) {
  FFMixed r;
  r.PointerValue = nullptr;
  r.UIntValue = value;
  return r;
}
inline FFMixed answerPointer(const void* p) {
  FFMixed r;
  r.PointerValue = const_cast<void*>(p);
  return r;
}
inline FFMixed answerFloat(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return answer32(bits);
}
inline FFMixed refusalAnswer(Refusal refusal) {
  switch (refusal) {
    case Refusal::NullPointer: return answerPointer(nullptr);
    case Refusal::FailPointer: return answerPointer(FF_FAIL_POINTER);
    case Refusal::Fail: break;
  }
  return answer32(FF_FAIL);
}

}  // namespace ffgl
