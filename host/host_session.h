// One effect slot of a host: a live instance of a loaded plugin and the
// framebuffer it draws into, with the checks a careful host makes after every
// call (default GL state back, its framebuffer and viewport untouched).
#pragma once
#include <string>
#include <vector>

#include "host/gl_state.h"
#include "host/host_gl_objects.h"
#include "host/live_instance.h"
#include "host/plugin_library.h"

namespace host {

class HostSession {
 public:
  // StatePolicy::Check (the test host) leaves what the plugin left, to be
  // seen; a host program uses PutBack.
  explicit HostSession(const PluginLibrary& plugin, StatePolicy policy = StatePolicy::Check)
      : live_(plugin, policy) {}
  ~HostSession();

  struct Options {
    bool floatOutput = false;  // an RGBA32F output framebuffer
    // The viewport handed to FF_INSTANTIATE_GL when not 0; the output keeps
    // width x height (a host whose message and framebuffer disagree).
    uint32_t viewportWidth = 0, viewportHeight = 0;
  };
  // Makes the output framebuffer and instantiates with a (0, 0, w, h) viewport.
  bool open(uint32_t width, uint32_t height) { return open(width, height, Options{}); }
  bool open(uint32_t width, uint32_t height, const Options& options);
  void close();
  FFInstanceID instance() const { return live_.instance(); }
  bool isOpen() const { return live_.isLive(); }
  // Why the last open failed ("the plugin refused an instance at 96x54").
  const std::string& error() const { return live_.error(); }

  // Sends FF_RESIZE and remakes the output framebuffer.
  uint32_t resize(uint32_t width, uint32_t height);
  // Sends FF_RESIZE only; the output framebuffer and GL viewport stay.
  uint32_t resizeViewport(uint32_t width, uint32_t height);

  // One frame: host time, then FF_PROCESS_OPENGL with the host framebuffer
  // bound and the viewport set. `input` may be null (zero input textures).
  uint32_t process(const InputTexture* input, double hostTime);
  // One frame with a record the caller made (any contents at all).
  uint32_t processRecord(ProcessOpenGLStruct& frame, double hostTime);

  HostFramebuffer& output() { return output_; }
  // Violations recorded after the last call (empty when the plugin behaved).
  const std::vector<std::string>& violations() const { return live_.violations(); }
  std::string violationText() const { return describe(live_.violations()); }
  // The first violation report since the session was made (empty: none).
  const std::string& firstViolation() const { return live_.firstViolation(); }

 private:
  GLTarget target() const { return GLTarget{output_.fbo(), output_.width(), output_.height()}; }
  LiveInstance live_;
  HostFramebuffer output_;
  bool floatOutput_ = false;
};

}  // namespace host
