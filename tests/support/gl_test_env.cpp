#include "tests/support/gl_test_env.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace testenv {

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

void setEnv(const char* name, const char* value) {
#ifdef _WIN32
  // The process environment itself, which GetEnvironmentVariableW reads.
  SetEnvironmentVariableA(name, value);
#else
  setenv(name, value, 1);
#endif
}

}  // namespace testenv
