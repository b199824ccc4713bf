// The plugin's operating-system layer, called in-process on the system it was
// built for: Linux directly, Windows under Wine.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/gl_context.h"
#include "platform/platform.h"
#include "sdk/ffgl_log.h"
#include "tests/support/debugger_channel.h"
#include "tests/support/gl_test_env.h"

namespace {

TEST(Platform, EnvironmentRoundTripsUtf8) {
  // Non-ASCII text checks the UTF-8 to UTF-16 conversions on Windows.
  const char* name = "KELO_PLATFORM_TEST_VALUE";
  const struct {
    const char* value;  // null: removed
  } cases[] = {{"1"}, {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 C:\\Users\\Zo\xC3\xAB"}, {nullptr}};
  for (const auto& c : cases) {
    testenv::setEnv(name, c.value);
    EXPECT_EQ(platform::envExists(name), c.value != nullptr) << (c.value ? c.value : "(removed)");
    EXPECT_EQ(platform::envValue(name), c.value ? c.value : "");
  }
}

TEST(Platform, ClocksAgreeWithTheStandardLibrary) {
  // Calendar time against the C++ library's own clock: the same second.
  const int64_t ours = platform::realTimeNanos();
  const int64_t theirs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  EXPECT_LT(std::llabs(ours - theirs), 1000000000LL);
  // The monotonic clock measures a 50 ms sleep as 50 ms, give or take a busy
  // machine (sleep may overrun by a scheduler slice or more, never underrun
  // by more than the timer's 1 ms resolution).
  const int64_t before = platform::monotonicNanos();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const int64_t elapsed = platform::monotonicNanos() - before;
  EXPECT_GE(elapsed, 49000000LL);
  EXPECT_LT(elapsed, 2000000000LL);
}

TEST(Platform, DocumentsFolder) {
  const std::string folder = platform::documentsFolder();
  ASSERT_FALSE(folder.empty());
#ifdef _WIN32
  // The shell's known folder, e.g. C:\users\<name>\Documents under Wine.
  EXPECT_EQ(folder.substr(1, 2), ":\\") << folder;
  EXPECT_EQ(folder.substr(folder.size() - 9), "Documents") << folder;
#else
  const std::string home = platform::envValue("HOME");
  testenv::setEnv("XDG_DOCUMENTS_DIR", "/srv/kelo docs");
  EXPECT_EQ(platform::documentsFolder(), "/srv/kelo docs");
  testenv::setEnv("XDG_DOCUMENTS_DIR", nullptr);
  testenv::setEnv("HOME", "/home/zo\xC3\xAB");
  EXPECT_EQ(platform::documentsFolder(), "/home/zo\xC3\xAB/Documents");
  testenv::setEnv("HOME", home.c_str());
#endif
}

TEST(Platform, CurrentContextIsTheOneMadeCurrent) {
  // The program cache and the shared-target pool key on this handle, so two
  // contexts must never share one.
  REQUIRE_GL();
  host::GLContext second;
  ASSERT_TRUE(second.create()) << second.error();
  EXPECT_EQ(platform::currentGLContext(), second.handle());
  ASSERT_TRUE(testenv::context().makeCurrent());
  EXPECT_EQ(platform::currentGLContext(), testenv::context().handle());
  EXPECT_NE(second.handle(), testenv::context().handle());
  host::GLContext::releaseCurrent();
  EXPECT_EQ(platform::currentGLContext(), nullptr);
  ASSERT_TRUE(testenv::context().makeCurrent());
}

#ifdef _WIN32
TEST(Platform, LogLinesReachTheDebugger) {
  testenv::DebuggerChannel debugger;
  ASSERT_TRUE(debugger.listening());
  platform::debugOutput("raw text");
  ffgl::writeLogLine("Fragment Shader error: 0:3(2): something");
  EXPECT_EQ(debugger.waitFor(2), (std::vector<std::string>{"raw text", "Fragment Shader error: 0:3(2): something\n"}));
}
#endif

}  // namespace
