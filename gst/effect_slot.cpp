/*
 * Renders frames held in system memory through one plugin instance on a headless context. A
 * frame's bytes pass through one shared buffer: converted, uploaded as the input texture, drawn by
 * the plugin into the slot's framebuffer, read back and converted for the stream. Context, output
 * framebuffer and instance must be ready, in that order, before the settings are sent.
 */
#include "gst/effect_slot.h"

#include <cmath>

#include "gst/message_words.h"

namespace kgst {

// At 120 bpm and 3 seconds: 3 * 120 / 60 / 4 = 1.5 bars, so the phase is 0.5.
float barPhase(double seconds, double bpm) {
  const double bars = seconds * bpm / 60.0 / 4.0;
  return float(bars - std::floor(bars));
}

bool EffectSlot::makeContext(std::string& error) {
  if (context_.handle()) return true;
  if (context_.create()) return true;
  error = "Cannot make a headless OpenGL 4.1 context: " + context_.error();
  context_.destroy();
  return false;
}

bool EffectSlot::frame(const FrameJob& job, std::string& error) {
  if (!makeContext(error)) return false;
  const uint32_t w = job.inLayout.width, h = job.inLayout.height;
  if (!output_.fbo() || output_.width() != w || output_.height() != h) output_.create(w, h);
  const host::GLTarget target{output_.fbo(), w, h};
  const bool live = live_.ready(w, h, target, job.restart);
  // Taken before the check, so it is also up to date when the instance could not be made ready.
  madeInstance_ = live_.madeInstance();
  if (!live) {
    error = capitalised(live_.error());
    return false;
  }
  if (!sendFrameSettings(plugin_, live_.instance(), job, error)) return false;
  // One buffer for the way in and out, kept: sized when the size changes; the
  // texture's storage likewise, updated in place.
  toPlugin(job.in, job.inLayout, pixels_);
  input_.update(w, h, pixels_.data());
  const FFGLTextureStruct texture{w, h, w, h, input_.handle()};
  if (live_.process(&texture, target, job.seconds) != FF_SUCCESS) {
    error = "The FFGL plugin failed to render a frame (FF_FAIL)";
    return false;
  }
  // The plugin has drawn by now, so the input's buffer can be overwritten with the output.
  output_.readInto(pixels_.data());
  fromPlugin(pixels_, job.outLayout, job.out);
  return true;
}

void EffectSlot::end() {
  if (!context_.handle()) return;
  // GL deletes act on the current context, so it is made current first and destroyed last.
  context_.makeCurrent();
  live_.release(host::GLTarget{output_.fbo(), output_.width(), output_.height()});
  output_.release();
  input_.release();
  context_.destroy();
}

bool sendFrameSettings(const host::PluginLibrary& plugin, FFInstanceID instance, const FrameJob& job,
                       std::string& error) {
  for (const auto& [index, value] : job.params)
    if (plugin.setParameter(instance, index, value) != FF_SUCCESS) {
      error = "The FFGL plugin refused parameter " + std::to_string(index) + " = " + std::to_string(value);
      return false;
    }
  if (job.bpm > 0 && plugin.setBeat(instance, float(job.bpm), barPhase(job.seconds, job.bpm)) != FF_SUCCESS) {
    error = "The FFGL plugin refused the beat information";
    return false;
  }
  return true;
}

}  // namespace kgst
