// Every function code plugMain answers, one line each in the table at the
// end; the handlers above it, grouped by scope.
#include "sdk/host_calls.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "sdk/gl_loader.h"
#include "sdk/plugin_instances.h"
#include "sdk/plugin_registry.h"

namespace ffgl {
namespace {

// Reinterprets the bits instead of converting the number, so 0x3F800000 becomes 1.0f. memcpy does
// this without breaking the aliasing rules.
float floatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Views the call's pointer input as the record type its code expects. Nothing can check that type,
// and a null stays null, so the result has to be tested before it is read.
template <typename T>
T* record(const HostCallArgs& a) {
  return static_cast<T*>(a.input.PointerValue);
}

// Host string buffers (codes 50 and 51): at most maxToWrite bytes, with a NUL
// when it fits.
FFMixed writeHostString(const FFGetStringRecord* rec, const std::string& text) {
  if (!rec || !rec->buffer.address || rec->buffer.maxToWrite == 0) return answer32(FF_FAIL);
  // Text that fills the buffer gets no terminator: "Speed" with maxToWrite 5 copies five bytes and
  // no NUL, while with 8 the NUL goes to index 5.
  const size_t n = std::min<size_t>(rec->buffer.maxToWrite, text.size());
  std::memcpy(rec->buffer.address, text.data(), n);
  if (n < rec->buffer.maxToWrite) rec->buffer.address[n] = '\0';
  return answer32(FF_SUCCESS);
}

// Resolves a parameter and element pair, giving null for a missing record, an unknown parameter or
// an element index at or past the end. The pointer leads into the plugin's own table, so it is
// good only while that table stays unchanged.
const ParamElement* elementOf(CFFGLPlugin* p, const FFElementRecord* rec) {
  if (!rec) return nullptr;
  const ParamInfo* info = p->GetParamInfo(rec->index);
  if (!info || rec->element >= info->elements.size()) return nullptr;
  return &info->elements[rec->element];
}

// ---- no plugin --------------------------------------------------------------

FFMixed getInfo(const HostCallArgs&) { return answerPointer(pluginInfoRecord()); }
FFMixed getExtendedInfo(const HostCallArgs&) { return answerPointer(extendedInfoRecord()); }

// Asks for the prototype's release only; instances are deleted one at a time by deinstantiate.
FFMixed deinitialise(const HostCallArgs&) {
  instances::releasePrototype();
  return answer32(FF_SUCCESS);
}

// This and the next two are fixed answers that ignore their input, shared by the table entries
// with nothing to report.
FFMixed nullPointer(const HostCallArgs&) { return answerPointer(nullptr); }
FFMixed zero(const HostCallArgs&) { return answer32(0); }
FFMixed fail(const HostCallArgs&) { return answer32(FF_FAIL); }

FFMixed getThumbnail(const HostCallArgs& a) {
  auto* rec = record<FFThumbnailRecord>(a);
  // The size is zeroed besides the failure answer, so a host that reads the record anyway finds an
  // empty image.
  if (rec) rec->width = rec->height = 0;
  return answer32(FF_FAIL);  // no thumbnail
}

// Works in a fixed order: check the viewport, build the object, push the defaults, load GL,
// initialise, register. The unique_ptr owns the object until release(), so each early return
// destroys it, and the host receives a pointer only to an initialised and registered plugin.
FFMixed instantiate(const HostCallArgs& a) {
  const FFMixed failed = answerPointer(FF_FAIL_POINTER);
  const auto* viewport = record<const FFGLViewportStruct>(a);
  if (!viewport || viewport->width == 0 || viewport->height == 0) return failed;
  std::unique_ptr<CFFGLPlugin> p(instances::create());
  if (!p) return failed;
  // Defaults go through SetFloatParameter before InitGL, so code run from there finds them already
  // applied. The results are ignored: a parameter that refuses a float does not stop the creation.
  for (unsigned i = 0; i < p->GetNumParams(); ++i) p->SetFloatParameter(i, p->GetParamInfo(i)->defaultValue);
  // The loader remembers a failure, so once it has failed every later instantiation in the process
  // ends here too.
  if (!ffglex::ensureGLLoaded()) return failed;
  const FFGLViewportStruct vp = *viewport;  // the pointer is invalid after this call
  if (p->InitGL(&vp) != FF_SUCCESS) return failed;  // InitGL released whatever it made
  instances::adopt(p.get());
  return answerPointer(p.release());
}

// ---- the prototype ------------------------------------------------------------

FFMixed initialise(const HostCallArgs&) { return answer32(FF_SUCCESS); }

// The two input-count capabilities answer a number, the others FF_TRUE or FF_FALSE. An unknown
// capability answers FF_FALSE rather than FF_FAIL, so the host sees it as unsupported.
FFMixed getPluginCaps(const HostCallArgs& a) {
  CFFGLPlugin* p = a.plugin;
  switch (a.in32) {
    case FF_CAP_SET_TIME: return answer32(p->IsTimeSupported() ? FF_TRUE : FF_FALSE);
    case FF_CAP_MINIMUM_INPUT_FRAMES: return answer32(p->GetMinInputs());
    case FF_CAP_MAXIMUM_INPUT_FRAMES: return answer32(p->GetMaxInputs());
    case FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION: return answer32(p->CanUseTopLeftOrientation() ? FF_TRUE : FF_FALSE);
    default: return answer32(FF_FALSE);
  }
}

FFMixed getNumParameters(const HostCallArgs& a) { return answer32(a.plugin->GetNumParams()); }

// Hands out the string's own storage, not a copy, so the pointer is valid only while the prototype
// and its parameter table live.
FFMixed getParameterName(const HostCallArgs& a) {
  const ParamInfo* info = a.plugin->GetParamInfo(a.in32);
  return answerPointer(info ? info->name.c_str() : nullptr);
}

// The float travels as its bit pattern in the low 32 bits: a default of 1.0 answers 0x3F800000,
// not the integer 1.
FFMixed getParameterDefault(const HostCallArgs& a) {
  const ParamInfo* info = a.plugin->GetParamInfo(a.in32);
  return info ? answerFloat(info->defaultValue) : answer32(FF_FAIL);
}

FFMixed getParameterType(const HostCallArgs& a) {
  const ParamInfo* info = a.plugin->GetParamInfo(a.in32);
  return answer32(info ? info->type : FF_FAIL);
}

FFMixed getParameterUsage(const HostCallArgs& a) {
  const ParamInfo* info = a.plugin->GetParamInfo(a.in32);
  return answer32(info ? info->usage : FF_FAIL);
}

FFMixed getRange(const HostCallArgs& a) {
  auto* rec = record<FFGetRangeRecord>(a);
  if (!rec) return answer32(FF_FAIL);
  const ParamInfo* info = a.plugin->GetParamInfo(rec->index);
  // An unknown index still succeeds here, with the range 0 to 1, unlike the other parameter
  // queries.
  rec->range = info ? info->range : FFRange{0.0f, 1.0f};
  return answer32(FF_SUCCESS);
}

FFMixed getParamGroup(const HostCallArgs& a) {
  auto* rec = record<FFGetStringRecord>(a);
  // The record is tested before its index is read; writeHostString then checks the buffer itself.
  const ParamInfo* info = rec ? a.plugin->GetParamInfo(rec->index) : nullptr;
  return info ? writeHostString(rec, info->group) : answer32(FF_FAIL);
}

// ---- a live instance, or the prototype -------------------------------------------

FFMixed getNumParameterElements(const HostCallArgs& a) {
  const ParamInfo* info = a.plugin->GetParamInfo(a.in32);
  return answer32(info ? uint32_t(info->elements.size()) : FF_FAIL);
}

FFMixed getParameterElementName(const HostCallArgs& a) {
  const ParamElement* e = elementOf(a.plugin, record<const FFElementRecord>(a));
  return answerPointer(e ? e->name.c_str() : nullptr);
}

FFMixed getParameterElementValue(const HostCallArgs& a) {
  const ParamElement* e = elementOf(a.plugin, record<const FFElementRecord>(a));
  return e ? answerFloat(e->value) : answer32(FF_FAIL);
}

FFMixed getParameterVisibility(const HostCallArgs& a) {
  const ParamInfo* info = a.plugin->GetParamInfo(a.in32);
  // Three distinct answers: 1 for visible, 0 for hidden and FF_FAIL for an unknown index.
  return answer32(info ? (info->visible ? 1u : 0u) : FF_FAIL);
}

FFMixed getParamDisplayName(const HostCallArgs& a) {
  auto* rec = record<FFGetStringRecord>(a);
  const ParamInfo* info = rec ? a.plugin->GetParamInfo(rec->index) : nullptr;
  return info ? writeHostString(rec, info->displayName) : answer32(FF_FAIL);
}

// ---- a live instance ---------------------------------------------------------------

FFMixed getParameterDisplay(const HostCallArgs& a) {
  const char* text = a.plugin->GetParameterDisplay(a.in32);
  // A null text becomes the failure pointer, the same answer the table gives when the instance is
  // unknown, so the host has one value to test for.
  return answerPointer(text ? text : FF_FAIL_POINTER);
}

FFMixed setParameter(const HostCallArgs& a) {
  auto* rec = record<const FFSetParameterRecord>(a);
  const ParamInfo* info = rec ? a.plugin->GetParamInfo(rec->index) : nullptr;
  // Text and file parameters are refused because the next line would read their value as the bits
  // of a float.
  if (!info || info->type == FF_TYPE_TEXT || info->type == FF_TYPE_FILE) return answer32(FF_FAIL);
  return answer32(a.plugin->SetFloatParameter(rec->index, floatOf(rec->value.UIntValue)));
}

FFMixed getParameter(const HostCallArgs& a) {
  // An unknown index answers 0.0, which the host cannot tell from a parameter that stands at zero.
  return a.plugin->GetParamInfo(a.in32) ? answerFloat(a.plugin->GetFloatParameter(a.in32)) : answerFloat(0.0f);
}

FFMixed getInputStatus(const HostCallArgs& a) { return answer32(a.plugin->GetInputStatus(a.in32)); }

FFMixed processOpenGL(const HostCallArgs& a) {
  auto* frame = record<ProcessOpenGLStruct>(a);
  if (!frame) return answer32(FF_FAIL);
  // A host may draw without having sent the connect call, so the first frame connects the plugin
  // before it renders.
  if (!a.plugin->IsConnected()) a.plugin->Connect();
  return answer32(a.plugin->ProcessOpenGL(frame));
}

// The order matters. The instance is forgotten first, so its pointer no longer counts as live
// while it is taken apart. DeInitGL has to run before delete, with the GL context current, because
// the shader's destructor does not release its GL program.
FFMixed deinstantiate(const HostCallArgs& a) {
  CFFGLPlugin* p = a.plugin;
  instances::forget(p);
  if (p->IsConnected()) p->Disconnect();
  p->DeInitGL();
  delete p;
  return answer32(FF_SUCCESS);
}

// The time comes as a pointer to a double, since integer inputs carry only 32 bits; it is read
// during the call.
FFMixed setTime(const HostCallArgs& a) {
  auto* t = record<const double>(a);
  return answer32(t ? a.plugin->SetTime(*t) : FF_FAIL);
}

FFMixed connect(const HostCallArgs& a) { return answer32(a.plugin->Connect()); }
FFMixed disconnect(const HostCallArgs& a) { return answer32(a.plugin->Disconnect()); }

FFMixed resize(const HostCallArgs& a) {
  auto* vp = record<const FFGLViewportStruct>(a);
  // The same rule as in instantiate, so neither call passes a viewport with a zero side on to the
  // plugin.
  if (!vp || vp->width == 0 || vp->height == 0) return answer32(FF_FAIL);
  return answer32(a.plugin->Resize(vp));
}

FFMixed setBeatInfo(const HostCallArgs& a) {
  auto* beat = record<const FFBeatInfoRecord>(a);
  if (!beat) return answer32(FF_FAIL);
  a.plugin->SetBeatInfo(beat->bpm, beat->barPhase);
  return answer32(FF_SUCCESS);
}

FFMixed setHostInfo(const HostCallArgs& a) {
  auto* info = record<const FFHostInfoRecord>(a);
  if (!info) return answer32(FF_FAIL);
  a.plugin->SetHostInfo(info->name, info->version);
  return answer32(FF_SUCCESS);
}

FFMixed setSampleRate(const HostCallArgs& a) {
  a.plugin->SetSampleRate(a.in32);
  return answer32(FF_SUCCESS);
}

FFMixed getParameterEvents(const HostCallArgs& a) {
  auto* rec = record<FFParamEventsRecord>(a);
  if (!rec) return answer32(FF_FAIL);
  // The host can call twice: with a null events array it learns how many events are pending, and
  // with an array numEvents goes in as given and comes back as the count ConsumeEvents returns.
  if (!rec->events) rec->numEvents = a.plugin->PendingEventCount();
  else rec->numEvents = a.plugin->ConsumeEvents(rec->events, rec->numEvents);
  return answer32(FF_SUCCESS);
}

FFMixed enablePluginCap(const HostCallArgs& a) { return answer32(a.plugin->EnablePluginCap(a.in32)); }

// ---- the table ---------------------------------------------------------------------
// Removed codes (1, 3, 11, 12, 14) and everything unknown are absent: FF_FAIL.

using S = Scope;
using R = Refusal;
// The scope column is a contract with the handler: plugin is non-null for every scope but None,
// which is why handlers use it unchecked. A handler listed under None must not touch it, and
// moving an entry to None would break one that does. New entries go in at their code's place in
// the order.
constexpr HostCall kHostCalls[] = {
    {FF_GET_INFO, S::None, R::Fail, getInfo},
    {FF_DEINITIALISE, S::None, R::Fail, deinitialise},
    {FF_GET_NUM_PARAMETERS, S::Prototype, R::Fail, getNumParameters},
    {FF_GET_PARAMETER_NAME, S::Prototype, R::NullPointer, getParameterName},
    {FF_GET_PARAMETER_DEFAULT, S::Prototype, R::Fail, getParameterDefault},
    {FF_GET_PARAMETER_DISPLAY, S::Instance, R::FailPointer, getParameterDisplay},
    {FF_SET_PARAMETER, S::Instance, R::Fail, setParameter},
    {FF_GET_PARAMETER, S::Instance, R::Fail, getParameter},
    {FF_GET_PLUGIN_CAPS, S::Prototype, R::Fail, getPluginCaps},
    {FF_GET_EXTENDED_INFO, S::None, R::Fail, getExtendedInfo},
    {FF_GET_PARAMETER_TYPE, S::Prototype, R::Fail, getParameterType},
    {FF_GET_INPUT_STATUS, S::Instance, R::Fail, getInputStatus},
    {FF_PROCESS_OPENGL, S::Instance, R::Fail, processOpenGL},
    {FF_INSTANTIATE_GL, S::None, R::Fail, instantiate},
    {FF_DEINSTANTIATE_GL, S::Instance, R::Fail, deinstantiate},
    {FF_SET_TIME, S::Instance, R::Fail, setTime},
    {FF_CONNECT, S::Instance, R::Fail, connect},
    {FF_DISCONNECT, S::Instance, R::Fail, disconnect},
    {FF_RESIZE, S::Instance, R::Fail, resize},
    {FF_GET_NUM_PARAMETER_ELEMENTS, S::InstanceOrPrototype, R::Fail, getNumParameterElements},
    {FF_GET_PARAMETER_USAGE, S::Prototype, R::Fail, getParameterUsage},
    {FF_GET_PLUGIN_SHORT_NAME, S::None, R::Fail, nullPointer},
    {FF_INITIALISE_V2, S::Prototype, R::Fail, initialise},
    {FF_GET_PARAMETER_ELEMENT_NAME, S::InstanceOrPrototype, R::NullPointer, getParameterElementName},
    {FF_GET_PARAMETER_ELEMENT_VALUE, S::InstanceOrPrototype, R::Fail, getParameterElementValue},
    {FF_SET_PARAMETER_ELEMENT_VALUE, S::Instance, R::Fail, fail},  // no buffer parameters
    {FF_SET_BEATINFO, S::Instance, R::Fail, setBeatInfo},
    {FF_SET_HOSTINFO, S::Instance, R::Fail, setHostInfo},
    {FF_SET_SAMPLERATE, S::Instance, R::Fail, setSampleRate},
    {FF_GET_RANGE, S::Prototype, R::Fail, getRange},
    {FF_GET_THUMBNAIL, S::None, R::Fail, getThumbnail},
    {FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, S::None, R::Fail, zero},
    {FF_GET_FILE_PARAMETER_EXTENSION, S::None, R::Fail, nullPointer},
    {FF_GET_PARAMETER_VISIBILITY, S::InstanceOrPrototype, R::Fail, getParameterVisibility},
    {FF_GET_PARAMETER_EVENTS, S::Instance, R::Fail, getParameterEvents},
    {FF_GET_NUM_ELEMENT_SEPARATORS, S::None, R::Fail, zero},
    {FF_GET_SEPARATOR_ELEMENT_INDEX, S::None, R::Fail, fail},
    {FF_ENABLE_PLUGIN_CAP, S::Instance, R::Fail, enablePluginCap},
    {FF_GET_PARAM_GROUP, S::Prototype, R::Fail, getParamGroup},
    {FF_GET_PARAM_DISPLAY_NAME, S::InstanceOrPrototype, R::Fail, getParamDisplayName},
};

// Ascending codes, so each code has exactly one entry.
constexpr bool ascending() {
  // Starts at 1 to compare each entry with the one before it; the >= rejects equal neighbours as
  // well as descending ones.
  for (size_t i = 1; i < std::size(kHostCalls); ++i)
    if (kHostCalls[i - 1].code >= kHostCalls[i].code) return false;
  return true;
}
// Checked at compile time because findHostCall does a binary search, which could miss entries in
// an unsorted table without any sign.
static_assert(ascending(), "host-call table: codes ascending, one entry each");

}  // namespace

const HostCall* findHostCall(uint32_t code) {
  const HostCall* end = std::end(kHostCalls);
  // Finds the first entry whose code is not below the one asked for. An absent code such as 3
  // lands on the next higher entry, and one above the last lands on end, so the return line tests
  // for end before it compares the code.
  const HostCall* it =
      std::lower_bound(std::begin(kHostCalls), end, code, [](const HostCall& c, uint32_t k) { return c.code < k; });
  return it != end && it->code == code ? it : nullptr;
}

}  // namespace ffgl
