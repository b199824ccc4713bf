/*
 * Pairs a plugin instance with the framebuffer it draws into and passes each call on to live_ with
 * target(), built anew from output_ every time. So the output has to exist before the instance is
 * made and last until it is released, the order open() and close() keep.
 */
#include "host/host_session.h"

#include "host/gl.h"

namespace host {

HostSession::~HostSession() { close(); }

bool HostSession::open(uint32_t width, uint32_t height, const Options& options) {
  close();
  floatOutput_ = options.floatOutput;
  if (!output_.create(width, height, floatOutput_)) return false;
  return live_.make(options.viewportWidth ? options.viewportWidth : width,
                    options.viewportHeight ? options.viewportHeight : height, target());
}

void HostSession::close() {
  // A live instance goes while its framebuffer still exists, because releasing it binds that
  // target; the unbinding then comes before output_ gives the framebuffer up.
  live_.release(target());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  output_.release();
}

uint32_t HostSession::resize(uint32_t width, uint32_t height) {
  output_.create(width, height, floatOutput_);
  return live_.resize(width, height, target());
}

uint32_t HostSession::resizeViewport(uint32_t width, uint32_t height) { return live_.resize(width, height, target()); }

uint32_t HostSession::processRecord(ProcessOpenGLStruct& frame, double hostTime) {
  return live_.processRecord(frame, target(), hostTime);
}

uint32_t HostSession::process(const InputTexture* input, double hostTime) {
  if (!input) return live_.process(nullptr, target(), hostTime);
  const FFGLTextureStruct texture{input->width(), input->height(), input->hardwareWidth(), input->hardwareHeight(),
                                  input->handle()};
  return live_.process(&texture, target(), hostTime);
}

}  // namespace host
