/*
 * Creates and tears down a GL context through EGL without a window or any surface. create() stores
 * the display once it is initialised and the context once it exists, then makes that context
 * current; each failure puts a message in error_ and returns false. destroy() also runs from the
 * destructor, and does nothing when there is no context.
 */
#include "host/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "host/gl.h"

namespace host {

GLContext::~GLContext() { destroy(); }

bool GLContext::create() {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay dpy = EGL_NO_DISPLAY;
  if (getPlatformDisplay) dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (dpy == EGL_NO_DISPLAY) {
    error_ = "no surfaceless EGL display";
    return false;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(dpy, &major, &minor)) {
    error_ = "eglInitialize failed";
    return false;
  }
  display_ = dpy;
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error_ = "eglBindAPI(EGL_OPENGL_API) failed";
    return false;
  }
  const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // With no matching config, null goes on to eglCreateContext, which accepts it where EGL supports
  // contexts without a config.
  if (!eglChooseConfig(dpy, configAttribs, &config, 1, &count) || count < 1) config = nullptr;
  const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 1,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, contextAttribs);
  if (ctx == EGL_NO_CONTEXT) {
    error_ = "no OpenGL 4.1 core context";
    return false;
  }
  context_ = ctx;
  return makeCurrent();
}

bool GLContext::makeCurrent() {
  // With no draw or read surface there is no default framebuffer, so drawing needs a framebuffer
  // object.
  if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context_))) {
    error_ = "eglMakeCurrent failed";
    return false;
  }
  return true;
}

void GLContext::releaseCurrent() {
  // The method is static, so the display has to come from the thread's current context.
  EGLDisplay dpy = eglGetCurrentDisplay();
  if (dpy != EGL_NO_DISPLAY) eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void GLContext::destroy() {
  if (context_) {
    // EGL puts off destroying a context that is still current, so it is released first.
    if (eglGetCurrentContext() == context_) releaseCurrent();
    eglDestroyContext(display_, static_cast<EGLContext>(context_));
    context_ = nullptr;
  }
}

}  // namespace host
