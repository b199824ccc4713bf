#include "tests/support/gl_test_env.h"

#ifdef _WIN32
#include "host/wide_text.h"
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
