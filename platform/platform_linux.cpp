#include "platform/platform.h"

#include <EGL/egl.h>
#include <GL/glx.h>
#include <cstdlib>
#include <ctime>

namespace platform {

void debugOutput(const char*) {}

bool envExists(const char* name) { return std::getenv(name) != nullptr; }

std::string envValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

int64_t realTimeNanos() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t monotonicNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void* currentGLContext() {
  EGLContext egl = eglGetCurrentContext();
  if (egl != EGL_NO_CONTEXT) return egl;
  return reinterpret_cast<void*>(glXGetCurrentContext());
}

std::string documentsFolder() {
  std::string xdg = envValue("XDG_DOCUMENTS_DIR");
  if (!xdg.empty()) return xdg;
  std::string home = envValue("HOME");
  return home.empty() ? std::string() : home + "/Documents";
}

}  // namespace platform
