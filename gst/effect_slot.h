// One instance of an FFGL 2 plugin driven the way a host drives it, on the
// element's GL thread: its own headless context, the input texture, the
// framebuffer it draws into. Every method must run on the GL thread.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "gst/pixels.h"
#include "host/gl_context.h"
#include "host/host_gl_objects.h"
#include "host/live_instance.h"
#include "host/plugin_library.h"

namespace kgst {

struct FrameJob {
  const uint8_t* in = nullptr;
  StreamLayout inLayout;
  uint8_t* out = nullptr;
  StreamLayout outLayout;
  double seconds = 0;  // the host time sent before the frame
  double bpm = 0;      // above 0: the beat information sent with the frame
  std::vector<std::pair<uint32_t, float>> params;  // every parameter's value
  bool restart = false;                            // a new instance before this frame
};

class EffectSlot {
 public:
  explicit EffectSlot(const host::PluginLibrary& plugin) : plugin_(plugin), live_(plugin, host::StatePolicy::PutBack) {}
  ~EffectSlot() { end(); }

  // The headless context; the element makes it at start. False with `error`.
  bool makeContext(std::string& error);
  // One frame: the instance made when missing, resized when the frame's size
  // differs, made anew on `restart` (the host kit's live instance). False
  // with `error` when the context is missing or the instance or the frame fails.
  bool frame(const FrameJob& job, std::string& error);
  // Whether the last frame made a new instance (and so compiled its programs).
  bool madeInstance() const { return madeInstance_; }
  // Releases the instance, the host's objects and the context.
  void end();
  // The first GL state violation the plugin left after a call (empty: none).
  const std::string& stateWarning() const { return live_.firstViolation(); }

 private:
  const host::PluginLibrary& plugin_;
  host::GLContext context_;
  host::LiveInstance live_;
  host::HostFramebuffer output_;
  host::InputTexture input_;
  std::vector<uint8_t> pixels_;
  bool madeInstance_ = false;
};

// The bar phase sent with a frame at `seconds` and `bpm`: bars of four beats.
float barPhase(double seconds, double bpm);

// Sends a frame's parameter values and, with a tempo, its beat to a live
// instance, as both elements do before each frame; false with `error` said.
bool sendFrameSettings(const host::PluginLibrary& plugin, FFInstanceID instance, const FrameJob& job,
                       std::string& error);

}  // namespace kgst
