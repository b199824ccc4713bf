#include "gst/gl_effect_slot.h"

#include "host/gl.h"

namespace kgst {

namespace {

// The bindings and viewport of the context's owner, put back after a frame.
// The plugin is owed the default state: GStreamer's GL filter allocates its
// framebuffer's depth-stencil renderbuffer and leaves it bound, so that
// binding is set aside for the plugin's calls (else the host's check would
// blame the plugin for it) and restored with the rest.
struct OwnersState {
  GLint framebuffer = 0, renderbuffer = 0, viewport[4] = {};
  OwnersState() {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
  }
  ~OwnersState() {
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    glBindRenderbuffer(GL_RENDERBUFFER, GLuint(renderbuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  }
};

}  // namespace

bool GLEffectSlot::begin(std::string& error) {
  if (!conversion_.make(error)) return false;
  if (!inputFbo_) glGenFramebuffers(1, &inputFbo_);
  if (!outputFbo_) glGenFramebuffers(1, &outputFbo_);
  return true;
}

bool GLEffectSlot::sized(uint32_t w, uint32_t h, bool restart, std::string& error) {
  if (w != width_ || h != height_) {
    // The plugin's input: premultiplied, bottom row first, made per size.
    if (inputTexture_) glDeleteTextures(1, &inputTexture_);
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
  madeInstance_ = !session_ || restart;
  if (madeInstance_) {
    if (session_) session_->close();
    session_ = std::make_unique<host::HostSession>(plugin_);
    if (!session_->open(w, h)) {
      error = "The FFGL plugin refused to instantiate at " + std::to_string(w) + "x" + std::to_string(h);
      session_.reset();
      width_ = height_ = 0;
      return false;
    }
  } else if (w != width_ || h != height_) {
    if (session_->resize(w, h) != FF_SUCCESS) {
      error = "The FFGL plugin refused the new size " + std::to_string(w) + "x" + std::to_string(h);
      return false;
    }
  }
  width_ = w, height_ = h;
  return true;
}

bool GLEffectSlot::frame(unsigned in, unsigned out, const FrameJob& job, std::string& error) {
  const OwnersState owners;
  const uint32_t w = job.inLayout.width, h = job.inLayout.height;
  if (!sized(w, h, job.restart, error)) return false;
  const FFInstanceID instance = session_->instance();
  if (!sendFrameSettings(plugin_, instance, job, error)) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, inputFbo_);
  glViewport(0, 0, GLsizei(w), GLsizei(h));
  conversion_.toPlugin(in, w, h, job.inLayout.alpha == AlphaMode::Straight);

  FFGLTextureStruct tex{};
  tex.Width = tex.HardwareWidth = w;
  tex.Height = tex.HardwareHeight = h;
  tex.Handle = inputTexture_;
  FFGLTextureStruct* texList[1] = {&tex};
  ProcessOpenGLStruct record{};
  record.numInputTextures = 1;
  record.inputTextures = texList;
  record.HostFBO = session_->output().fbo();
  if (session_->processRecord(record, job.seconds) != FF_SUCCESS) {
    error = "The FFGL plugin failed to render a frame (FF_FAIL)";
    return false;
  }
  if (stateWarning_.empty() && !session_->violations().empty()) stateWarning_ = session_->violationText();

  glBindFramebuffer(GL_FRAMEBUFFER, outputFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, out, 0);
  glViewport(0, 0, GLsizei(w), GLsizei(h));
  conversion_.fromPlugin(session_->output().colourTexture(), w, h, job.outLayout.alpha == AlphaMode::Straight);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  return true;
}

void GLEffectSlot::end() {
  if (session_) {
    const OwnersState owners;
    session_->close();
  }
  session_.reset();
  conversion_.release();
  if (inputTexture_) glDeleteTextures(1, &inputTexture_);
  if (inputFbo_) glDeleteFramebuffers(1, &inputFbo_);
  if (outputFbo_) glDeleteFramebuffers(1, &outputFbo_);
  inputTexture_ = inputFbo_ = outputFbo_ = 0;
  width_ = height_ = 0;
}

}  // namespace kgst
