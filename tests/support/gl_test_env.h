// One headless OpenGL 4.1 core context per test program, current on the main
// thread for every test. Tests that need GL call requireGL() first.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "host/gl_context.h"
#include "host/gl.h"
#include "host/plugin_library.h"

namespace testenv {

host::GLContext& context();

// Skips nothing: a missing context is a failure of the machine setup.
#define REQUIRE_GL() ASSERT_NE(::testenv::context().handle(), nullptr) << ::testenv::context().error()

// The plugin binary this tree builds (the .so, or under Wine the DLL), and the
// Windows DLL for the Linux-side inspection of its export table.
const char* pluginPath();
const char* windowsPluginPath();
// A plugin of the same family whose effect text does not compile.
const char* brokenPluginPath();

// Sets (UTF-8) or, with a null value, removes an environment variable of this
// process, where the plugin reads it.
void setEnv(const char* name, const char* value);

// A 2D texture alive in the current context: its name and level 0's
// internal format and size.
struct LiveTexture {
  GLuint name = 0;
  GLint format = 0, width = 0, height = 0;
};
// Every texture name from 1 to 4095 alive in the context (an instance makes
// far fewer), for censuses of what a plugin keeps. Leaves no texture bound and
// no GL error pending.
std::vector<LiveTexture> liveTextures();

// The fixture of the tests that drive the built plugin through plugMain: the
// GL context, the plugin loaded, and the demo clock, so that the effect's
// animation follows the host's time and two instances given the same times
// render alike (the plugin reads it once, at its first frame in the process).
class PluginFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setEnv("FX_DEMO_CLOCK", "1"); }
  void SetUp() override {
    REQUIRE_GL();
    ASSERT_TRUE(lib_.load(pluginPath())) << lib_.error();
  }

  host::PluginLibrary lib_;
};

}  // namespace testenv
