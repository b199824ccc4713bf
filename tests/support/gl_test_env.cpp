#include "tests/support/gl_test_env.h"

#ifdef _WIN32
#include "host/wide_text.h"
#else
#include <cstdlib>
#endif

namespace testenv {

std::vector<LiveTexture> liveTextures() {
  std::vector<LiveTexture> found;
  for (GLuint n = 1; n < 4096; ++n) {
    if (!glIsTexture(n)) continue;
    glBindTexture(GL_TEXTURE_2D, n);
    LiveTexture t;
    t.name = n;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &t.format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &t.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &t.height);
    found.push_back(t);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  // Names of other kinds (never bound as 2D) leave an error behind.
  while (glGetError() != GL_NO_ERROR) {
  }
  return found;
}

host::GLContext& context() {
  static host::GLContext ctx;
  static bool tried = false;
  if (!tried) {
    tried = true;
    ctx.create();
  }
  return ctx;
}

const char* pluginPath() { return KELO_PLUGIN; }
const char* windowsPluginPath() { return KELO_WINDOWS_PLUGIN; }
const char* brokenPluginPath() { return KELO_BROKEN_PLUGIN; }

void setEnv(const char* name, const char* value) {
#ifdef _WIN32
  // The process environment itself, which GetEnvironmentVariableW reads; the
  // text is UTF-8, so it goes through the wide call.
  SetEnvironmentVariableW(host::wideFromUtf8(name).c_str(), value ? host::wideFromUtf8(value).c_str() : nullptr);
#else
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

}  // namespace testenv
