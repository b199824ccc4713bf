// The plugin's operating-system layer, called in-process on the system it was
// built for: Linux directly, Windows under Wine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "host/gl_context.h"
#include "platform/platform.h"
#include "sdk/ffgl_log.h"
#include "tests/support/debugger_channel.h"
#include "tests/support/gl_test_env.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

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

#ifndef _WIN32
TEST(Platform, DocumentsFolderFromTheXdgUserDirsFile) {
  // The entry `xdg-user-dir DOCUMENTS` reads, when the variable is not set.
  namespace fs = std::filesystem;
  const std::string home = platform::envValue("HOME");
  const fs::path config = fs::temp_directory_path() / "kelo-platform-user-dirs";
  fs::create_directories(config);
  testenv::setEnv("XDG_DOCUMENTS_DIR", nullptr);
  testenv::setEnv("XDG_CONFIG_HOME", config.c_str());
  testenv::setEnv("HOME", "/home/zo\xC3\xAB");
  const struct {
    const char* file;  // user-dirs.dirs; null: no file
    const char* folder;
  } cases[] = {
      {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       "/home/zo\xC3\xAB/Dokumente"},
      {"XDG_DOCUMENTS_DIR=\"/srv/shared docs\"\n", "/srv/shared docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/zo\xC3\xAB/Documents"},  // documents switched off
      {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", "/home/zo\xC3\xAB/Documents"},   // ... written without the slash
      {"XDG_DOCUMENTS_DIR=\"Documents\"\n", "/home/zo\xC3\xAB/Documents"},  // not a path
      {"XDG_DOCUMENTS_DIR=\"$HOME/unterminated\n", "/home/zo\xC3\xAB/Documents"},
      {nullptr, "/home/zo\xC3\xAB/Documents"},
  };
  for (const auto& c : cases) {
    fs::remove(config / "user-dirs.dirs");
    if (c.file) std::ofstream(config / "user-dirs.dirs") << c.file;
    EXPECT_EQ(platform::documentsFolder(), c.folder) << (c.file ? c.file : "(no file)");
  }
  // Without HOME an entry under $HOME names nothing (no "/Dokumente"); an
  // absolute one still holds.
  testenv::setEnv("HOME", nullptr);
  std::ofstream(config / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  EXPECT_EQ(platform::documentsFolder(), "") << "$HOME/Dokumente without HOME";
  std::ofstream(config / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"/srv/shared docs\"\n";
  EXPECT_EQ(platform::documentsFolder(), "/srv/shared docs") << "an absolute entry without HOME";
  testenv::setEnv("XDG_CONFIG_HOME", nullptr);
  testenv::setEnv("HOME", home.c_str());
  fs::remove_all(config);
}
#endif

TEST(Platform, FilesByUtf8PathExistAndAppendAsBytes) {
  namespace fs = std::filesystem;
  // A folder whose name is not ASCII: UTF-8 here, UTF-16 for Windows.
  const fs::path scratch = fs::temp_directory_path() / "kelo-platform-files";
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  const std::string folder = scratch.u8string() + platform::kPathSeparator + "Zo\xC3\xAB \xE2\x9C\x93";
  const std::string file = folder + platform::kPathSeparator + "perf.log";
  EXPECT_FALSE(platform::pathExists(folder));
  EXPECT_EQ(platform::openForAppend(file), nullptr) << "no folder to hold it";
  fs::create_directory(fs::u8path(folder));
  EXPECT_TRUE(platform::pathExists(folder)) << "a folder counts";
  EXPECT_FALSE(platform::pathExists(file));
  EXPECT_FALSE(platform::pathExists(""));
  for (const char* text : {"one\n", "two\r\n"}) {
    std::FILE* f = platform::openForAppend(file);
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
  }
  EXPECT_TRUE(platform::pathExists(file)) << "a file counts";
  std::ifstream in(fs::u8path(file), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "one\ntwo\r\n") << "appended, newlines as written";
  in.close();

  // Text that is not valid UTF-8 (a lone 0xE9): Windows reads it in the ANSI
  // code page, as the C library would; Linux takes the bytes as they are.
  const std::string latin = scratch.u8string() + platform::kPathSeparator + "caf\xE9.log";
  std::FILE* f = platform::openForAppend(latin);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(platform::pathExists(latin));
#ifdef _WIN32
  wchar_t wide[MAX_PATH] = {};
  ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, latin.c_str(), -1, wide, MAX_PATH), 0);
  EXPECT_TRUE(fs::exists(fs::path(wide))) << "the ANSI reading of the name";
#else
  EXPECT_TRUE(fs::exists(fs::path(latin)));
#endif
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
}

TEST(Platform, LocalTimeIsTheCLibrarys) {
  const std::time_t before = std::time(nullptr);
  const std::tm ours = platform::localTimeNow();
  std::tm copy = ours;
  const std::time_t back = std::mktime(&copy);  // local time back to calendar time
  EXPECT_LE(std::llabs(static_cast<long long>(back - before)), 2LL);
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
