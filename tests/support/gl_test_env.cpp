#include "tests/support/gl_test_env.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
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
  auto wide = [](const char* s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s, -1, &w[0], n);
    return w;
  };
  SetEnvironmentVariableW(wide(name).c_str(), value ? wide(value).c_str() : nullptr);
#else
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

}  // namespace testenv
