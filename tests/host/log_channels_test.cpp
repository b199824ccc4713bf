// Where a plugin's diagnostics go, seen from outside the plugin file: a
// plugin whose effect text does not compile fails to instantiate and writes
// the compiler's message to standard output and, on Windows, to the debugger,
// each time after the "Fragment Shader error: " prefix and ending in exactly
// one newline (Mesa's information log brings one of its own).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/plugin_library.h"
#include "tests/support/debugger_channel.h"
#include "tests/support/gl_test_env.h"

namespace {

TEST(LogChannels, ACompileErrorIsOneLineOnStandardOutputAndTheDebugger) {
  REQUIRE_GL();
#ifdef _WIN32
  testenv::DebuggerChannel debugger;
  ASSERT_TRUE(debugger.listening());
#endif
  host::PluginLibrary broken;
  ASSERT_TRUE(broken.load(testenv::brokenPluginPath())) << broken.error();
  // The plugin file shares this program's C runtime, so its standard output
  // is this program's.
  testing::internal::CaptureStdout();
  const FFInstanceID instance = broken.instantiate(64, 64);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(instance, FF_FAIL_POINTER);

  // Mesa says two things about the one mistake, on two lines of its log;
  // the log is passed on as the compiler wrote it, with no blank line after.
  const std::string prefix = "Fragment Shader error: ";
  EXPECT_EQ(out.rfind(prefix, 0), 0u) << out;
  EXPECT_NE(out.find("notDeclaredAnywhere"), std::string::npos) << "the compiler's message follows the prefix";
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out.back(), '\n');
  EXPECT_NE(out[out.size() - 2], '\n') << "no blank line after the message";
#ifdef _WIN32
  EXPECT_EQ(debugger.waitFor(1), std::vector<std::string>{out});
#endif
}

}  // namespace
