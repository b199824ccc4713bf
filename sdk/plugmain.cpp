// plugMain: the FFGL 2.1 entry point. Looks the function code up in the
// host-call table (sdk/host_calls.cpp), finds the plugin its scope names and
// lets the code's handler answer. Nothing thrown inside may cross this
// boundary.
#include "sdk/ffgl_abi.h"
#include "sdk/ffgl_log.h"
#include "sdk/host_calls.h"
#include "sdk/plugin_instances.h"

#if defined(_WIN32)
#define FFGL_EXPORT __declspec(dllexport)
#else
#define FFGL_EXPORT __attribute__((visibility("default")))
#endif

namespace {

using ffgl::Scope;

// The plugin the call's scope names: null when there is none to answer.
CFFGLPlugin* resolve(Scope scope, FFInstanceID id) {
  switch (scope) {
    case Scope::Prototype: return ffgl::instances::prototype();
    case Scope::Instance: return ffgl::instances::live(id);
    case Scope::InstanceOrPrototype: return id ? ffgl::instances::live(id) : ffgl::instances::prototype();
    case Scope::None: break;
  }
  return nullptr;
}

FFMixed dispatch(uint32_t code, FFMixed input, FFInstanceID instanceId) {
  const ffgl::HostCall* call = ffgl::findHostCall(code);
  if (!call) return ffgl::answer32(FF_FAIL);  // unknown, removed or unsupported
  CFFGLPlugin* plugin = resolve(call->scope, instanceId);
  if (call->scope != Scope::None && !plugin) return ffgl::refusalAnswer(call->refusal);
  return call->handle({plugin, input.UIntValue, input});
}

}  // namespace

extern "C" {

FFGL_EXPORT FFMixed FFGL_CALL plugMain(uint32_t code, FFMixed input, FFInstanceID instance) {
  try {
    return dispatch(code, input, instance);
  } catch (...) {
    FFMixed r;
    r.PointerValue = code == FF_INSTANTIATE_GL ? FF_FAIL_POINTER : nullptr;
    if (code != FF_INSTANTIATE_GL) r.UIntValue = FF_FAIL;
    return r;
  }
}

FFGL_EXPORT void FFGL_CALL SetLogCallback(FFLogFn logFunction) { ffgl::setHostLog(logFunction); }

}  // extern "C"
