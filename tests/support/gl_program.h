// The one compiler of the test rigs' GL programs. A test program is built the
// way the plugin builds its own: through the shader object and its program
// cache, so a rig can hand it to the pass idiom.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "sdk/ffglex_shader.h"

namespace testsupport {

// Loads GL's entry points once, then compiles and links vertex and fragment
// text into `program`. On failure the result carries GL's logs of the stage
// or link that failed (the shader object only writes them to standard output).
::testing::AssertionResult compileProgram(ffglex::FFGLShader& program, const std::string& vertex,
                                          const std::string& fragment);

}  // namespace testsupport
