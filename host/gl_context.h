// A headless OpenGL 4.1 core context on Mesa (llvmpipe here) through EGL with
// no display: EGL_PLATFORM_SURFACELESS_MESA, no window, no pbuffer. Drawing
// goes into framebuffers the caller makes.
#pragma once
#include <string>

namespace host {

class GLContext {
 public:
  GLContext() = default;
  ~GLContext();
  GLContext(const GLContext&) = delete;
  GLContext& operator=(const GLContext&) = delete;

  // Creates the context and makes it current. False with error() on failure.
  bool create();
  bool makeCurrent();
  static void releaseCurrent();
  void destroy();
  void* handle() const { return context_; }
  const std::string& error() const { return error_; }
  std::string renderer() const;

 private:
  void* display_ = nullptr;
  void* context_ = nullptr;
  std::string error_;
};

}  // namespace host
