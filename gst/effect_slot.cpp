/*
 * Takes a frame from CPU memory through the plugin and back. frame() makes or resizes the
 * instance, sends the settings, uploads the converted pixels, renders, and reads the result back
 * into the same buffer. The context is made on demand by open() if makeContext() was not called
 * before, and end() takes everything down in reverse.
 */
#include "gst/effect_slot.h"

#include <cmath>

namespace kgst {

float barPhase(double seconds, double bpm) {
  // Worked in double so that only the fraction is narrowed to float. At 120 bpm, 3 seconds are 6
  // beats or 1.5 bars, which gives 0.5.
  const double bars = seconds * bpm / 60.0 / 4.0;
  return float(bars - std::floor(bars));
}

bool EffectSlot::makeContext(std::string& error) {
  if (context_.handle()) return true;
  if (context_.create()) return true;
  // The message is taken before destroy() clears up the failed context.
  error = "Cannot make a headless OpenGL 4.1 context: " + context_.error();
  context_.destroy();
  return false;
}

bool EffectSlot::open(uint32_t width, uint32_t height, std::string& error) {
  if (!makeContext(error)) return false;
  // The old session is closed explicitly because make_unique builds the new one before the
  // assignment destroys the old.
  if (session_) session_->close();
  session_ = std::make_unique<host::HostSession>(plugin_);
  if (!session_->open(width, height)) {
    error = "The FFGL plugin refused to instantiate at " + std::to_string(width) + "x" + std::to_string(height);
    session_.reset();
    return false;
  }
  return true;
}

bool EffectSlot::frame(const FrameJob& job, std::string& error) {
  const uint32_t w = job.inLayout.width, h = job.inLayout.height;
  // Set before the attempt, so it also reads true after an instance that failed to open.
  madeInstance_ = !session_ || job.restart;
  if (madeInstance_) {
    if (!open(w, h, error)) return false;
  } else if (session_->output().width() != w || session_->output().height() != h) {
    if (session_->resize(w, h) != FF_SUCCESS) {
      error = "The FFGL plugin refused the new size " + std::to_string(w) + "x" + std::to_string(h);
      return false;
    }
  }
  const FFInstanceID instance = session_->instance();
  if (!sendFrameSettings(plugin_, instance, job, error)) return false;
  // One buffer for the way in and out, kept: sized when the size changes; the
  // texture's storage likewise, updated in place.
  toPlugin(job.in, job.inLayout, pixels_);
  input_.update(w, h, pixels_.data());
  if (session_->process(&input_, job.seconds) != FF_SUCCESS) {
    error = "The FFGL plugin failed to render a frame (FF_FAIL)";
    return false;
  }
  if (stateWarning_.empty() && !session_->violations().empty()) stateWarning_ = session_->violationText();
  // The upload is done by now, so the input's bytes can be overwritten with the output.
  session_->output().readInto(pixels_.data());
  fromPlugin(pixels_, job.outLayout, job.out);
  return true;
}

void EffectSlot::end() {
  if (!context_.handle()) return;
  // Releasing the session and the texture needs the context current; the context itself goes last.
  context_.makeCurrent();
  if (session_) session_->close();
  session_.reset();
  input_.release();
  context_.destroy();
}

// Stops at the first refusal; parameters sent before it stay set in the instance. The beat goes
// out after them, and a tempo of 0 skips it.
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
