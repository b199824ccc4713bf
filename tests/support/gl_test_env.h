// One headless OpenGL 4.1 core context per test program, current on the main
// thread for every test. Tests that need GL call requireGL() first.
#pragma once
#include <gtest/gtest.h>

#include "host/gl_context.h"

namespace testenv {

host::GLContext& context();

// Skips nothing: a missing context is a failure of the machine setup.
#define REQUIRE_GL() ASSERT_NE(::testenv::context().handle(), nullptr) << ::testenv::context().error()

// Paths of the built plugin binaries (from the build).
const char* linuxPluginPath();
const char* windowsPluginPath();

}  // namespace testenv
