// Base of every plugin instance: the state a host call leaves behind (viewport,
// time, tempo, host information) and the virtual operations plugMain dispatches to.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "sdk/CFFGLPluginManager.h"

class CFFGLPlugin : public CFFGLPluginManager {
 public:
  CFFGLPlugin() = default;
  ~CFFGLPlugin() override = default;

  // GL lifecycle. InitGL runs with the host's context current.
  virtual FFResult InitGL(const FFGLViewportStruct* viewport);
  virtual FFResult DeInitGL() { return FF_SUCCESS; }
  virtual FFResult ProcessOpenGL(ProcessOpenGLStruct*) { return FF_FAIL; }

  // Parameters, values in the parameter's own units.
  virtual FFResult SetFloatParameter(unsigned index, float value);
  virtual float GetFloatParameter(unsigned index);
  // "%f" cut to at most 16 characters, in a buffer of this instance that
  // stays valid (and NUL-terminated) while the instance lives.
  virtual const char* GetParameterDisplay(unsigned index);

  // Host information calls.
  virtual FFResult SetTime(double seconds);
  virtual void SetBeatInfo(float bpm, float barPhase);
  virtual void SetHostInfo(const char* name, const char* version);
  virtual void SetSampleRate(uint32_t rate) { sampleRate = rate; }
  virtual FFResult Resize(const FFGLViewportStruct* viewport);
  virtual FFResult Connect() { connected = true; return FF_SUCCESS; }
  virtual FFResult Disconnect() { connected = false; return FF_SUCCESS; }
  virtual FFResult GetInputStatus(unsigned channel);
  virtual FFResult EnablePluginCap(uint32_t cap);

  bool IsConnected() const { return connected; }
  const FFGLViewportStruct& GetViewport() const { return currentViewport; }

 protected:
  FFGLViewportStruct currentViewport{0, 0, 0, 0};
  double hostTime = 0.0;
  float bpm = 120.0f;
  float barPhase = 0.0f;
  std::string hostName, hostVersion;
  uint32_t sampleRate = 0;
  bool connected = false;
  bool topLeftEnabled = false;

 private:
  std::vector<std::array<char, 17>> displayTexts_;
};
