/*
 * Creates an OpenGL 4.1 core context on a hidden window. create() goes from window to device
 * context to pixel format, then through a temporary plain context to the real one; GLEW comes last
 * because it needs a current context. When create() fails, what it has already stored stays in the
 * members until destroy(), which the destructor also calls.
 */
#include "host/gl_context.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "host/gl.h"

namespace host {

namespace {

// WGL_ARB_create_context and WGL_ARB_create_context_profile.
constexpr int kContextMajorVersion = 0x2091;
constexpr int kContextMinorVersion = 0x2092;
constexpr int kContextProfileMask = 0x9126;
constexpr int kContextCoreProfileBit = 0x0001;
using CreateContextAttribsFn = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

const wchar_t* windowClass() {
  // The static initialiser registers the class on the first call; later calls only return the
  // name.
  static const wchar_t* name = [] {
    WNDCLASSW wc{};
    // Gives the window one device context of its own for its whole life, which display_ holds from
    // create() to destroy().
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KeloHostGL";
    RegisterClassW(&wc);
    return L"KeloHostGL";
  }();
  return name;
}

}  // namespace

GLContext::~GLContext() { destroy(); }

bool GLContext::create() {
  // Never shown: the context needs a device context with a GL pixel format,
  // and drawing goes into framebuffer objects anyway.
  HWND window = CreateWindowExW(0, windowClass(), L"Kelo host", WS_OVERLAPPEDWINDOW, 0, 0, 16, 16, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!window) {
    error_ = "CreateWindowEx failed";
    return false;
  }
  window_ = window;
  HDC dc = GetDC(window);
  display_ = dc;
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cDepthBits = 24;
  const int format = ChoosePixelFormat(dc, &pfd);
  // The format has to be set before wglCreateContext, and Windows lets it be set only once per
  // window.
  if (format == 0 || !SetPixelFormat(dc, format, &pfd)) {
    error_ = "no OpenGL pixel format";
    return false;
  }
  // wglCreateContextAttribsARB is only reachable through a current context.
  HGLRC bootstrap = wglCreateContext(dc);
  if (!bootstrap || !wglMakeCurrent(dc, bootstrap)) {
    // Covers a bootstrap context that was made but could not be made current.
    if (bootstrap) wglDeleteContext(bootstrap);
    error_ = "wglCreateContext failed";
    return false;
  }
  auto createContextAttribs =
      reinterpret_cast<CreateContextAttribsFn>(reinterpret_cast<void (*)()>(wglGetProcAddress("wglCreateContextAttribsARB")));
  const int attribs[] = {kContextMajorVersion, 4, kContextMinorVersion, 1, kContextProfileMask, kContextCoreProfileBit, 0};
  HGLRC context = createContextAttribs ? createContextAttribs(dc, nullptr, attribs) : nullptr;
  wglMakeCurrent(nullptr, nullptr);
  // The function pointer has been used by now, so the bootstrap goes whether or not the real
  // context was made.
  wglDeleteContext(bootstrap);
  if (!context) {
    error_ = "no OpenGL 4.1 core context";
    return false;
  }
  context_ = context;
  if (!makeCurrent()) return false;
  // The host's own entry points beyond OpenGL 1.1 come from GLEW, once.
  static const bool loaded = [] {
    // Makes GLEW look up entry points even when the driver does not list their extensions in the
    // old way, as happens in core profiles.
    glewExperimental = GL_TRUE;
    return glewInit() == GLEW_OK;
  }();
  // The result is static, so GLEW is not tried again: after one failure, every later create() that
  // gets this far fails too.
  if (!loaded) {
    error_ = "glewInit failed";
    return false;
  }
  return true;
}

bool GLContext::makeCurrent() {
  if (!wglMakeCurrent(static_cast<HDC>(display_), static_cast<HGLRC>(context_))) {
    error_ = "wglMakeCurrent failed";
    return false;
  }
  return true;
}

void GLContext::releaseCurrent() { wglMakeCurrent(nullptr, nullptr); }

void GLContext::destroy() {
  // The context goes while its window and device context still exist. The window has its own test
  // because a failed create() can leave a window without a context.
  if (context_) {
    if (wglGetCurrentContext() == context_) releaseCurrent();
    wglDeleteContext(static_cast<HGLRC>(context_));
    context_ = nullptr;
  }
  if (window_) {
    ReleaseDC(static_cast<HWND>(window_), static_cast<HDC>(display_));
    DestroyWindow(static_cast<HWND>(window_));
    window_ = nullptr;
    display_ = nullptr;
  }
}

}  // namespace host
