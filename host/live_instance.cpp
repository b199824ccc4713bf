/*
 * Drives one plugin instance through guarded(), which binds the target, makes the call and records
 * what state the plugin left changed. ready() chooses between keeping, resizing and remaking the
 * instance from the size and refusal that earlier calls left behind; process() builds a record and
 * hands it to processRecord().
 */
#include "host/live_instance.h"

#include "host/gl.h"
#include "host/gl_state.h"
#include "host/gl_state_guard.h"

namespace host {

GLTarget currentTarget() {
  GLint fbo = 0, viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
  glGetIntegerv(GL_VIEWPORT, viewport);
  return GLTarget{unsigned(fbo), uint32_t(viewport[2]), uint32_t(viewport[3])};
}

LiveInstance::~LiveInstance() { release(); }

template <class Call>
uint32_t LiveInstance::guarded(const GLTarget& target, Call call) {
  const Viewport viewport{0, 0, int(target.width), int(target.height)};
  uint32_t result = 0;
  if (policy_ == StatePolicy::PutBack) {
    GLStateGuard guard(target.fbo, target.width, target.height);
    result = call();
    // Read while the guard is still in scope: its destructor puts the caller's state back at the
    // end of this block, and a check after that would see the caller's state, not the plugin's.
    violations_ = stateViolations(target.fbo, viewport);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, GLsizei(target.width), GLsizei(target.height));
    result = call();
    violations_ = stateViolations(target.fbo, viewport);
  }
  if (firstViolation_.empty() && !violations_.empty()) firstViolation_ = describe(violations_);
  return result;
}

bool LiveInstance::make(uint32_t width, uint32_t height, const GLTarget& target) {
  release(target);
  guarded(target, [&] {
    instance_ = plugin_.instantiate(width, height);
    return 0u;
  });
  // Kept on a refusal too, because ready() compares the next size with these: after a refusal at
  // 96x54, another 96x54 without a restart returns false with no call made, and 128x72 asks again.
  width_ = width;
  height_ = height;
  if (!isLive()) {  // kept as answered (null or FF_FAIL_POINTER), for a test to see
    error_ = "the plugin refused an instance at " + std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  error_.clear();
  return true;
}

uint32_t LiveInstance::resize(uint32_t width, uint32_t height, const GLTarget& target) {
  const uint32_t r = guarded(target, [&] { return plugin_.resize(instance_, width, height); });
  if (r == FF_SUCCESS) width_ = width, height_ = height;
  return r;
}

void LiveInstance::release(const GLTarget& target) {
  if (isLive()) guarded(target, [&] { return plugin_.deinstantiate(instance_); });
  instance_ = nullptr;
}

void LiveInstance::release() {
  if (isLive()) release(currentTarget());
  instance_ = nullptr;
}

bool LiveInstance::ready(uint32_t width, uint32_t height, const GLTarget& target, bool restart) {
  madeInstance_ = false;
  const bool sameSize = width == width_ && height == height_;
  if (!restart && refused_ && sameSize) return false;
  if (!restart && isLive() && sameSize) return true;
  // A resize that fails leaves width_ and height_ as they were and falls through to make(), which
  // releases the old instance first.
  if (!restart && isLive() && resize(width, height, target) == FF_SUCCESS) return true;
  madeInstance_ = true;
  refused_ = !make(width, height, target);
  return !refused_;
}

uint32_t LiveInstance::processRecord(ProcessOpenGLStruct& record, const GLTarget& target, double hostTime) {
  return guarded(target, [&] {
    plugin_.setTime(instance_, hostTime);
    return plugin_.callPtr(FF_PROCESS_OPENGL, &record, instance_).UIntValue;
  });
}

uint32_t LiveInstance::process(const FFGLTextureStruct* input, const GLTarget& target, double hostTime) {
  // The list holds pointers to non-const textures, hence the copy; it, the list and the record are
  // locals that last until processRecord() returns.
  FFGLTextureStruct texture = input ? *input : FFGLTextureStruct{};
  FFGLTextureStruct* list[1] = {&texture};
  ProcessOpenGLStruct record{};
  record.numInputTextures = input ? 1 : 0;
  record.inputTextures = input ? list : nullptr;
  record.HostFBO = target.fbo;
  return processRecord(record, target, hostTime);
}

}  // namespace host
