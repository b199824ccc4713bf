// A headless OpenGL 4.1 core context. On Linux: Mesa (llvmpipe here) through
// EGL with no display (EGL_PLATFORM_SURFACELESS_MESA, no window, no pbuffer).
// On Windows: WGL on a hidden window, made with wglCreateContextAttribsARB.
// Drawing goes into framebuffers the caller makes. Each context is separate:
// no object sharing, as between two hosts' contexts.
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
  void* display_ = nullptr;  // EGLDisplay, or the hidden window's HDC
  void* window_ = nullptr;   // the hidden window (WGL only)
  void* context_ = nullptr;  // EGLContext or HGLRC
  std::string error_;
};

}  // namespace host
