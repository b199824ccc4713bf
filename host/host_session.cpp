/*
 * Takes one plugin instance through its life and checks the GL state after each step. open() makes
 * and binds the output framebuffer before instantiating; the resize and process calls bind it and
 * set the viewport again first, so check() has a known state to compare with. Each check replaces
 * violations_, so only the latest step's findings remain. The GL context must be current
 * throughout, also in the destructor.
 */
#include "host/host_session.h"

#include "host/gl.h"

namespace host {

HostSession::~HostSession() { close(); }

void HostSession::check() {
  violations_ = stateViolations(output_.fbo(), Viewport{0, 0, int(output_.width()), int(output_.height())});
}

bool HostSession::open(uint32_t width, uint32_t height, const Options& options) {
  close();
  // Kept so that resize() remakes the output in the same format.
  floatOutput_ = options.floatOutput;
  if (!output_.create(width, height, floatOutput_)) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, output_.fbo());
  glViewport(0, 0, GLsizei(width), GLsizei(height));
  instance_ = plugin_.instantiate(options.viewportWidth ? options.viewportWidth : width,
                                  options.viewportHeight ? options.viewportHeight : height);
  // Runs even when instantiation failed, so state left behind by a failing plugin is recorded.
  check();
  return isOpen();
}

void HostSession::close() {
  // A failed instance does not count as open, so it is dropped without being handed back to the
  // plugin.
  if (isOpen()) {
    plugin_.deinstantiate(instance_);
    // Has to come before the unbinding below, because check() expects the output framebuffer to be
    // bound.
    check();
  }
  instance_ = nullptr;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  output_.release();
}

uint32_t HostSession::resize(uint32_t width, uint32_t height) {
  output_.create(width, height, floatOutput_);
  glBindFramebuffer(GL_FRAMEBUFFER, output_.fbo());
  glViewport(0, 0, GLsizei(width), GLsizei(height));
  uint32_t r = plugin_.resize(instance_, width, height);
  check();
  return r;
}

uint32_t HostSession::resizeViewport(uint32_t width, uint32_t height) {
  glBindFramebuffer(GL_FRAMEBUFFER, output_.fbo());
  glViewport(0, 0, GLsizei(output_.width()), GLsizei(output_.height()));
  uint32_t r = plugin_.resize(instance_, width, height);
  check();
  return r;
}

uint32_t HostSession::processRecord(ProcessOpenGLStruct& frame, double hostTime) {
  glBindFramebuffer(GL_FRAMEBUFFER, output_.fbo());
  glViewport(0, 0, GLsizei(output_.width()), GLsizei(output_.height()));
  plugin_.setTime(instance_, hostTime);
  uint32_t r = plugin_.callPtr(FF_PROCESS_OPENGL, &frame, instance_).UIntValue;
  check();
  return r;
}

uint32_t HostSession::process(const InputTexture* input, double hostTime) {
  FFGLTextureStruct tex{};
  // The list and the texture record live on this call's stack, so their addresses are valid only
  // until process() returns.
  FFGLTextureStruct* texList[1] = {&tex};
  // Zeroed, so without an input the plugin gets a count of 0 and a null list.
  ProcessOpenGLStruct frame{};
  frame.HostFBO = output_.fbo();
  if (input) {
    tex.Width = input->width();
    tex.Height = input->height();
    tex.HardwareWidth = input->hardwareWidth();
    tex.HardwareHeight = input->hardwareHeight();
    tex.Handle = input->handle();
    frame.numInputTextures = 1;
    frame.inputTextures = texList;
  }
  return processRecord(frame, hostTime);
}

}  // namespace host
