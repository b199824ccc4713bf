// One instance of an FFGL 2 plugin run inside someone else's GL context (the
// pipeline's GstGL context): frames come and go as textures of that context,
// top row first; the plugin gets its input turned over and premultiplied in a
// texture of the slot's own and draws into the slot's framebuffer, which is
// turned back into the stream's form in the output texture. Every method must
// run on that context's thread with it current; the context's state is saved
// before each and put back in full after it (the host kit's GLStateGuard),
// and the conversions and the plugin run in the default state meanwhile.
#pragma once
#include <string>

#include "gst/effect_slot.h"
#include "gst/gl_conversion.h"
#include "host/host_gl_objects.h"
#include "host/live_instance.h"

namespace kgst {

class GLEffectSlot {
 public:
  explicit GLEffectSlot(const host::PluginLibrary& plugin) : plugin_(plugin), live_(plugin, host::StatePolicy::Check) {}
  ~GLEffectSlot() { end(); }

  // The conversion programs, once per context. False with `error`.
  bool begin(std::string& error);
  // One frame from texture `in` to texture `out` (RGBA8, job.inLayout's size;
  // job.in and job.out unused): the instance made when missing or on
  // `restart`, resized with the frame. False with `error`.
  bool frame(unsigned in, unsigned out, const FrameJob& job, std::string& error);
  bool madeInstance() const { return madeInstance_; }
  const std::string& stateWarning() const { return live_.firstViolation(); }
  // Releases the instance and every GL object of the slot.
  void end();

 private:
  bool sized(uint32_t width, uint32_t height, bool restart, std::string& error);
  const host::PluginLibrary& plugin_;
  // Check, not PutBack: the whole frame already runs inside a guard.
  host::LiveInstance live_;
  host::HostFramebuffer output_;  // what the plugin draws into
  GLConversion conversion_;
  unsigned inputTexture_ = 0, inputFbo_ = 0, outputFbo_ = 0;
  uint32_t width_ = 0, height_ = 0;
  bool madeInstance_ = false;
};

}  // namespace kgst
