/*
 * Gives a plugin instance its default behaviour: host calls copy their data into protected members
 * for derived plugins to read, while parameter access fails or yields 0 until overridden. Input
 * and capability requests are answered from the limits kept in CFFGLPluginManager.
 */
#include "sdk/CFFGLPlugin.h"

#include <cstdio>

FFResult CFFGLPlugin::InitGL(const FFGLViewportStruct* viewport) {
  currentViewport = *viewport;
  return FF_SUCCESS;
}

FFResult CFFGLPlugin::SetFloatParameter(unsigned, float) { return FF_FAIL; }
float CFFGLPlugin::GetFloatParameter(unsigned) { return 0.0f; }

const char* CFFGLPlugin::GetParameterDisplay(unsigned index) {
  if (index >= GetNumParams()) return nullptr;
  // Grows to the full parameter count at once, so text pointers handed out earlier stay put unless
  // parameters are added later.
  if (displayTexts_.size() < GetNumParams()) displayTexts_.resize(GetNumParams());
  auto& text = displayTexts_[index];
  // snprintf cuts at 16 characters and always writes the terminating NUL.
  std::snprintf(text.data(), text.size(), "%f", double(GetFloatParameter(index)));
  return text.data();
}

FFResult CFFGLPlugin::SetTime(double seconds) {
  hostTime = seconds;
  return FF_SUCCESS;
}

void CFFGLPlugin::SetBeatInfo(float newBpm, float newBarPhase) {
  bpm = newBpm;
  barPhase = newBarPhase;
}

void CFFGLPlugin::SetHostInfo(const char* name, const char* version) {
  // A std::string cannot be built from null, so null becomes empty text.
  hostName = name ? name : "";
  hostVersion = version ? version : "";
}

FFResult CFFGLPlugin::Resize(const FFGLViewportStruct* viewport) {
  currentViewport = *viewport;
  return FF_SUCCESS;
}

FFResult CFFGLPlugin::GetInputStatus(unsigned channel) {
  if (channel >= GetMaxInputs()) return FF_FAIL;
  return 1;  // in use
}

FFResult CFFGLPlugin::EnablePluginCap(uint32_t cap) {
  if (cap == FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION && CanUseTopLeftOrientation()) {
    topLeftEnabled = true;
    return FF_SUCCESS;
  }
  return FF_FAIL;
}
