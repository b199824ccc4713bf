/*
 * Runs a plugin instance on textures of a context the caller owns. begin() must succeed first, as
 * frame() draws with the programs and framebuffers it makes. A frame goes from the incoming
 * texture through a conversion pass into the slot's input texture, through the plugin into
 * output_, and through the second pass into the outgoing texture.
 */
#include "gst/gl_effect_slot.h"

#include "gst/message_words.h"
#include "host/gl.h"
#include "host/gl_state_guard.h"

namespace kgst {

bool GLEffectSlot::begin(std::string& error) {
  const host::GLStateGuard owners(0, 1, 1);
  if (!conversion_.make(error)) return false;
  if (!inputFbo_) glGenFramebuffers(1, &inputFbo_);
  if (!outputFbo_) glGenFramebuffers(1, &outputFbo_);
  return true;
}

bool GLEffectSlot::sized(uint32_t w, uint32_t h, bool restart, std::string& error) {
  if (w != width_ || h != height_) {
    // The plugin's input: premultiplied, bottom row first, made per size.
    if (inputTexture_) glDeleteTextures(1, &inputTexture_);
    // glTexStorage2D gives storage whose size cannot change afterwards, so a new size needs a new
    // texture.
    glGenTextures(1, &inputTexture_);
    glBindTexture(GL_TEXTURE_2D, inputTexture_);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, GLsizei(w), GLsizei(h));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, inputFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, inputTexture_, 0);
  }
  if (!output_.fbo() || w != output_.width() || h != output_.height()) output_.create(w, h);
  const bool live = live_.ready(w, h, host::GLTarget{output_.fbo(), w, h}, restart);
  madeInstance_ = live_.madeInstance();
  if (!live) {
    error = capitalised(live_.error());
    // A zero size matches no real frame, so the next call makes the input texture again as well as
    // retrying the instance.
    width_ = height_ = 0;
    return false;
  }
  width_ = w, height_ = h;
  return true;
}

bool GLEffectSlot::frame(unsigned in, unsigned out, const FrameJob& job, std::string& error) {
  const uint32_t w = job.inLayout.width, h = job.inLayout.height;
  // The pipeline context's state set aside for the frame and put back after
  // it: GStreamer's GL filter leaves its framebuffer's depth-stencil
  // renderbuffer bound, and the plugin is owed the default state (else the
  // check after its calls would blame it for that binding).
  const host::GLStateGuard owners(0, w, h);
  if (!sized(w, h, job.restart, error)) return false;
  if (!sendFrameSettings(plugin_, live_.instance(), job, error)) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, inputFbo_);
  glViewport(0, 0, GLsizei(w), GLsizei(h));
  // A premultiplied stream already has the plugin's colour form and is just turned over.
  conversion_.toPlugin(in, w, h, job.inLayout.alpha == AlphaMode::Straight);

  const FFGLTextureStruct texture{w, h, w, h, inputTexture_};
  if (live_.process(&texture, host::GLTarget{output_.fbo(), w, h}, job.seconds) != FF_SUCCESS) {
    error = "The FFGL plugin failed to render a frame (FF_FAIL)";
    return false;
  }

  glBindFramebuffer(GL_FRAMEBUFFER, outputFbo_);
  // The outgoing texture belongs to the caller and can differ from frame to frame, so it is
  // attached for this one draw and detached after it.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, out, 0);
  glViewport(0, 0, GLsizei(w), GLsizei(h));
  conversion_.fromPlugin(output_.colourTexture(), w, h, job.outLayout.alpha == AlphaMode::Straight);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  return true;
}

void GLEffectSlot::end() {
  const host::GLStateGuard owners(0, 1, 1);
  // The instance goes first, while the framebuffer passed to it still exists.
  live_.release(host::GLTarget{output_.fbo(), output_.width(), output_.height()});
  output_.release();
  conversion_.release();
  if (inputTexture_) glDeleteTextures(1, &inputTexture_);
  if (inputFbo_) glDeleteFramebuffers(1, &inputFbo_);
  if (outputFbo_) glDeleteFramebuffers(1, &outputFbo_);
  // With the handles at 0, the destructor's own call to end() deletes none of them twice, and a
  // later begin() and frame() make them anew.
  inputTexture_ = inputFbo_ = outputFbo_ = 0;
  width_ = height_ = 0;
}

}  // namespace kgst
