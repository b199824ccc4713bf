// plugMain: the FFGL 2.1 entry point. Decodes each function code, checks what
// the host handed over, and dispatches to the prototype or to a live instance.
// Nothing thrown inside may cross this boundary.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "sdk/CFFGLPlugin.h"
#include "sdk/ffgl_abi.h"
#include "sdk/ffgl_log.h"
#include "sdk/gl_loader.h"
#include "sdk/plugin_registry.h"

#if defined(_WIN32)
#define FFGL_EXPORT __declspec(dllexport)
#else
#define FFGL_EXPORT __attribute__((visibility("default")))
#endif

namespace {

std::mutex g_mutex;  // guards the prototype and the set of live instances
std::unique_ptr<CFFGLPlugin> g_prototype;
std::unordered_set<CFFGLPlugin*> g_live;

FFMixed result32(uint32_t value) {
  FFMixed r;
  r.PointerValue = nullptr;  // the whole 8 bytes are defined
  r.UIntValue = value;
  return r;
}
FFMixed resultPtr(const void* p) {
  FFMixed r;
  r.PointerValue = const_cast<void*>(p);
  return r;
}
FFMixed resultFloat(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return result32(bits);
}
float floatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

CFFGLPlugin* createInstance() {
  ffgl::FactoryFn factory = ffgl::pluginFactory();
  if (!factory) return nullptr;
  CFFGLPlugin* p = nullptr;
  if (factory(&p) != FF_SUCCESS) {
    delete p;
    return nullptr;
  }
  return p;
}

// The prototype answers information queries before and between instances.
CFFGLPlugin* prototype() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_prototype) g_prototype.reset(createInstance());
  return g_prototype.get();
}

CFFGLPlugin* liveInstance(FFInstanceID id) {
  if (!id) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto* p = static_cast<CFFGLPlugin*>(id);
  return g_live.count(p) ? p : nullptr;
}

// Codes that may name an instance: a live one answers, null means the
// prototype, anything else is refused.
CFFGLPlugin* instanceOrPrototype(FFInstanceID id, bool& refused) {
  refused = false;
  if (!id) return prototype();
  CFFGLPlugin* p = liveInstance(id);
  refused = p == nullptr;
  return p;
}

// Host string buffers (codes 50 and 51): at most maxToWrite bytes, with a NUL
// when it fits.
FFMixed writeHostString(const FFGetStringRecord* rec, const std::string& text) {
  if (!rec || !rec->buffer.address || rec->buffer.maxToWrite == 0) return result32(FF_FAIL);
  const size_t n = std::min<size_t>(rec->buffer.maxToWrite, text.size());
  std::memcpy(rec->buffer.address, text.data(), n);
  if (n < rec->buffer.maxToWrite) rec->buffer.address[n] = '\0';
  return result32(FF_SUCCESS);
}

const ParamElement* elementOf(CFFGLPlugin* p, const FFElementRecord* rec) {
  if (!p || !rec) return nullptr;
  const ParamInfo* info = p->GetParamInfo(rec->index);
  if (!info || rec->element >= info->elements.size()) return nullptr;
  return &info->elements[rec->element];
}

FFMixed instantiate(const FFGLViewportStruct* viewport) {
  const FFMixed fail = resultPtr(FF_FAIL_POINTER);
  if (!viewport || viewport->width == 0 || viewport->height == 0) return fail;
  std::unique_ptr<CFFGLPlugin> p(createInstance());
  if (!p) return fail;
  for (unsigned i = 0; i < p->GetNumParams(); ++i) p->SetFloatParameter(i, p->GetParamInfo(i)->defaultValue);
  if (!ffglex::ensureGLLoaded()) return fail;
  const FFGLViewportStruct vp = *viewport;  // the pointer is invalid after this call
  if (p->InitGL(&vp) != FF_SUCCESS) return fail;  // InitGL released whatever it made
  std::lock_guard<std::mutex> lock(g_mutex);
  g_live.insert(p.get());
  return resultPtr(p.release());
}

FFMixed deinstantiate(CFFGLPlugin* p) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_live.erase(p);
  }
  if (p->IsConnected()) p->Disconnect();
  p->DeInitGL();
  delete p;
  return result32(FF_SUCCESS);
}

FFMixed dispatch(uint32_t code, FFMixed input, FFInstanceID instanceId) {
  const uint32_t in32 = input.UIntValue;  // integer inputs: the low 32 bits only
  bool refused = false;

  switch (code) {
    case FF_GET_INFO:
      return resultPtr(ffgl::pluginInfoRecord());
    case FF_GET_EXTENDED_INFO:
      return resultPtr(ffgl::extendedInfoRecord());
    case FF_INITIALISE_V2:
      return result32(prototype() ? FF_SUCCESS : FF_FAIL);
    case FF_DEINITIALISE: {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_prototype.reset();
      return result32(FF_SUCCESS);
    }
    case FF_GET_PLUGIN_CAPS: {
      CFFGLPlugin* p = prototype();
      if (!p) return result32(FF_FAIL);
      switch (in32) {
        case FF_CAP_SET_TIME: return result32(p->IsTimeSupported() ? FF_TRUE : FF_FALSE);
        case FF_CAP_MINIMUM_INPUT_FRAMES: return result32(p->GetMinInputs());
        case FF_CAP_MAXIMUM_INPUT_FRAMES: return result32(p->GetMaxInputs());
        case FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION: return result32(p->CanUseTopLeftOrientation() ? FF_TRUE : FF_FALSE);
        default: return result32(FF_FALSE);
      }
    }
    case FF_GET_PLUGIN_SHORT_NAME:
      return resultPtr(nullptr);
    case FF_GET_THUMBNAIL: {
      auto* rec = static_cast<FFThumbnailRecord*>(input.PointerValue);
      if (rec) rec->width = rec->height = 0;
      return result32(FF_FAIL);  // no thumbnail
    }

    // Parameter information: answered by the prototype.
    case FF_GET_NUM_PARAMETERS: {
      CFFGLPlugin* p = prototype();
      return result32(p ? p->GetNumParams() : FF_FAIL);
    }
    case FF_GET_PARAMETER_NAME: {
      CFFGLPlugin* p = prototype();
      const ParamInfo* info = p ? p->GetParamInfo(in32) : nullptr;
      return resultPtr(info ? info->name.c_str() : nullptr);
    }
    case FF_GET_PARAMETER_DEFAULT: {
      CFFGLPlugin* p = prototype();
      const ParamInfo* info = p ? p->GetParamInfo(in32) : nullptr;
      return info ? resultFloat(info->defaultValue) : result32(FF_FAIL);
    }
    case FF_GET_PARAMETER_TYPE: {
      CFFGLPlugin* p = prototype();
      const ParamInfo* info = p ? p->GetParamInfo(in32) : nullptr;
      return result32(info ? info->type : FF_FAIL);
    }
    case FF_GET_PARAMETER_USAGE: {
      CFFGLPlugin* p = prototype();
      const ParamInfo* info = p ? p->GetParamInfo(in32) : nullptr;
      return result32(info ? info->usage : FF_FAIL);
    }
    case FF_GET_RANGE: {
      auto* rec = static_cast<FFGetRangeRecord*>(input.PointerValue);
      CFFGLPlugin* p = prototype();
      if (!rec || !p) return result32(FF_FAIL);
      const ParamInfo* info = p->GetParamInfo(rec->index);
      rec->range = info ? info->range : FFRange{0.0f, 1.0f};
      return result32(FF_SUCCESS);
    }
    case FF_GET_NUM_PARAMETER_ELEMENTS: {
      CFFGLPlugin* p = instanceOrPrototype(instanceId, refused);
      const ParamInfo* info = p ? p->GetParamInfo(in32) : nullptr;
      return result32(info ? uint32_t(info->elements.size()) : FF_FAIL);
    }
    case FF_GET_PARAMETER_ELEMENT_NAME: {
      CFFGLPlugin* p = instanceOrPrototype(instanceId, refused);
      const ParamElement* e = elementOf(p, static_cast<const FFElementRecord*>(input.PointerValue));
      return resultPtr(e ? e->name.c_str() : nullptr);
    }
    case FF_GET_PARAMETER_ELEMENT_VALUE: {
      CFFGLPlugin* p = instanceOrPrototype(instanceId, refused);
      const ParamElement* e = elementOf(p, static_cast<const FFElementRecord*>(input.PointerValue));
      return e ? resultFloat(e->value) : result32(FF_FAIL);
    }
    case FF_GET_PARAMETER_VISIBILITY: {
      CFFGLPlugin* p = instanceOrPrototype(instanceId, refused);
      const ParamInfo* info = p ? p->GetParamInfo(in32) : nullptr;
      return result32(info ? (info->visible ? 1u : 0u) : FF_FAIL);
    }
    case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS:
    case FF_GET_NUM_ELEMENT_SEPARATORS:
      return result32(0);
    case FF_GET_FILE_PARAMETER_EXTENSION:
      return resultPtr(nullptr);
    case FF_GET_SEPARATOR_ELEMENT_INDEX:
      return result32(FF_FAIL);
    case FF_GET_PARAM_GROUP: {
      auto* rec = static_cast<FFGetStringRecord*>(input.PointerValue);
      CFFGLPlugin* p = prototype();
      const ParamInfo* info = (p && rec) ? p->GetParamInfo(rec->index) : nullptr;
      return info ? writeHostString(rec, info->group) : result32(FF_FAIL);
    }
    case FF_GET_PARAM_DISPLAY_NAME: {
      auto* rec = static_cast<FFGetStringRecord*>(input.PointerValue);
      CFFGLPlugin* p = instanceOrPrototype(instanceId, refused);
      const ParamInfo* info = (p && rec) ? p->GetParamInfo(rec->index) : nullptr;
      return info ? writeHostString(rec, info->displayName) : result32(FF_FAIL);
    }

    case FF_INSTANTIATE_GL:
      return instantiate(static_cast<const FFGLViewportStruct*>(input.PointerValue));

    default:
      break;
  }

  // Everything below needs a live instance.
  switch (code) {
    case FF_GET_PARAMETER_DISPLAY: case FF_SET_PARAMETER: case FF_GET_PARAMETER: case FF_GET_INPUT_STATUS:
    case FF_PROCESS_OPENGL: case FF_DEINSTANTIATE_GL: case FF_SET_TIME: case FF_CONNECT: case FF_DISCONNECT:
    case FF_RESIZE: case FF_SET_PARAMETER_ELEMENT_VALUE: case FF_SET_BEATINFO: case FF_SET_HOSTINFO:
    case FF_SET_SAMPLERATE: case FF_GET_PARAMETER_EVENTS: case FF_ENABLE_PLUGIN_CAP:
      break;
    default:
      return result32(FF_FAIL);  // unknown, removed (1, 3, 11, 12, 14) or unsupported
  }
  CFFGLPlugin* p = liveInstance(instanceId);
  if (!p) return code == FF_GET_PARAMETER_DISPLAY ? resultPtr(FF_FAIL_POINTER) : result32(FF_FAIL);

  switch (code) {
    case FF_GET_PARAMETER_DISPLAY: {
      const char* text = p->GetParameterDisplay(in32);
      return resultPtr(text ? text : FF_FAIL_POINTER);
    }
    case FF_SET_PARAMETER: {
      auto* rec = static_cast<const FFSetParameterRecord*>(input.PointerValue);
      const ParamInfo* info = rec ? p->GetParamInfo(rec->index) : nullptr;
      if (!info || info->type == FF_TYPE_TEXT || info->type == FF_TYPE_FILE) return result32(FF_FAIL);
      return result32(p->SetFloatParameter(rec->index, floatOf(rec->value.UIntValue)));
    }
    case FF_GET_PARAMETER:
      return p->GetParamInfo(in32) ? resultFloat(p->GetFloatParameter(in32)) : resultFloat(0.0f);
    case FF_GET_INPUT_STATUS:
      return result32(p->GetInputStatus(in32));
    case FF_PROCESS_OPENGL: {
      auto* frame = static_cast<ProcessOpenGLStruct*>(input.PointerValue);
      if (!frame) return result32(FF_FAIL);
      if (!p->IsConnected()) p->Connect();
      return result32(p->ProcessOpenGL(frame));
    }
    case FF_DEINSTANTIATE_GL:
      return deinstantiate(p);
    case FF_SET_TIME: {
      auto* t = static_cast<const double*>(input.PointerValue);
      return result32(t ? p->SetTime(*t) : FF_FAIL);
    }
    case FF_CONNECT:
      return result32(p->Connect());
    case FF_DISCONNECT:
      return result32(p->Disconnect());
    case FF_RESIZE: {
      auto* vp = static_cast<const FFGLViewportStruct*>(input.PointerValue);
      if (!vp || vp->width == 0 || vp->height == 0) return result32(FF_FAIL);
      return result32(p->Resize(vp));
    }
    case FF_SET_BEATINFO: {
      auto* beat = static_cast<const FFBeatInfoRecord*>(input.PointerValue);
      if (!beat) return result32(FF_FAIL);
      p->SetBeatInfo(beat->bpm, beat->barPhase);
      return result32(FF_SUCCESS);
    }
    case FF_SET_HOSTINFO: {
      auto* info = static_cast<const FFHostInfoRecord*>(input.PointerValue);
      if (!info) return result32(FF_FAIL);
      p->SetHostInfo(info->name, info->version);
      return result32(FF_SUCCESS);
    }
    case FF_SET_SAMPLERATE:
      p->SetSampleRate(in32);
      return result32(FF_SUCCESS);
    case FF_GET_PARAMETER_EVENTS: {
      auto* rec = static_cast<FFParamEventsRecord*>(input.PointerValue);
      if (!rec) return result32(FF_FAIL);
      if (!rec->events) rec->numEvents = p->PendingEventCount();
      else rec->numEvents = p->ConsumeEvents(rec->events, rec->numEvents);
      return result32(FF_SUCCESS);
    }
    case FF_ENABLE_PLUGIN_CAP:
      return result32(p->EnablePluginCap(in32));
    case FF_SET_PARAMETER_ELEMENT_VALUE:
    default:
      return result32(FF_FAIL);  // no buffer parameters
  }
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
