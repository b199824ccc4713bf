#include "tests/support/gl_test_env.h"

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

const char* linuxPluginPath() { return KELO_LINUX_PLUGIN; }
const char* windowsPluginPath() { return KELO_WINDOWS_PLUGIN; }

}  // namespace testenv
