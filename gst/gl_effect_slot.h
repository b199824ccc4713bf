// One instance of an FFGL 2 plugin run inside someone else's GL context (the
// pipeline's GstGL context): frames come and go as textures of that context,
// top row first; the plugin gets its input turned over and premultiplied in a
// texture of the slot's own and draws into the slot's framebuffer, which is
// turned back into the stream's form in the output texture. Every method must
// run on that context's thread with it current; the context's framebuffer,
// viewport and bindings are as before after each.
#pragma once
#include <memory>
#include <string>

#include "gst/effect_slot.h"
#include "gst/gl_conversion.h"

namespace kgst {

class GLEffectSlot {
 public:
  explicit GLEffectSlot(const host::PluginLibrary& plugin) : plugin_(plugin) {}
  ~GLEffectSlot() { end(); }

  // The conversion programs, once per context. False with `error`.
  bool begin(std::string& error);
  // One frame from texture `in` to texture `out` (RGBA8, job.inLayout's size;
  // job.in and job.out unused): the instance made when missing or on
  // `restart`, resized with the frame. False with `error`.
  bool frame(unsigned in, unsigned out, const FrameJob& job, std::string& error);
  bool madeInstance() const { return madeInstance_; }
  const std::string& stateWarning() const { return stateWarning_; }
  // Releases the instance and every GL object of the slot.
  void end();

 private:
  bool sized(uint32_t width, uint32_t height, bool restart, std::string& error);
  const host::PluginLibrary& plugin_;
  std::unique_ptr<host::HostSession> session_;
  GLConversion conversion_;
  unsigned inputTexture_ = 0, inputFbo_ = 0, outputFbo_ = 0;
  uint32_t width_ = 0, height_ = 0;
  std::string stateWarning_;
  bool madeInstance_ = false;
};

}  // namespace kgst
