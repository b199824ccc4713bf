// The two plugin binaries export exactly plugMain and SetLogCallback, and the
// Windows DLL imports nothing but KERNEL32, msvcrt and OPENGL32 (no MinGW or
// VC++ runtime DLL a VJ's machine may lack). A tree without the Windows build
// (the sanitizer run, a Linux-only checkout) skips the DLL's checks and says
// so; a DLL that is there is checked in full.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/gl_test_env.h"

namespace {

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

bool exists(const char* path) { return std::ifstream(path).good(); }

}  // namespace

TEST(PluginBinaries, LinuxLibraryExportsExactlyTheTwoEntryPoints) {
  ASSERT_TRUE(exists(testenv::pluginPath())) << testenv::pluginPath();
  std::istringstream lines(run(std::string("nm -D --defined-only ") + testenv::pluginPath()));
  std::set<std::string> exported;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, kind, name;
    if (fields >> address >> kind >> name) exported.insert(name);
  }
  EXPECT_EQ(exported, (std::set<std::string>{"plugMain", "SetLogCallback"}));
}

TEST(PluginBinaries, WindowsDllExportsTwoAndImportsOnlySystemLibraries) {
  if (!exists(testenv::windowsPluginPath()))
    GTEST_SKIP() << "no Windows DLL at " << testenv::windowsPluginPath()
                 << ": its export and import tables are not checked (build the windows preset to check them)";
  const std::string dump = run(std::string("x86_64-w64-mingw32-objdump -p ") + testenv::windowsPluginPath());
  ASSERT_FALSE(dump.empty());

  std::set<std::string> imports;
  std::regex dllName(R"(DLL Name: (\S+))");
  for (std::sregex_iterator it(dump.begin(), dump.end(), dllName), end; it != end; ++it) imports.insert((*it)[1]);
  EXPECT_EQ(imports, (std::set<std::string>{"KERNEL32.dll", "msvcrt.dll", "OPENGL32.dll"}));

  // The export name table follows "[Ordinal/Name Pointer] Table".
  const size_t table = dump.find("[Ordinal/Name Pointer] Table");
  ASSERT_NE(table, std::string::npos);
  std::set<std::string> exported;
  std::istringstream lines(dump.substr(table));
  std::string line;
  std::getline(lines, line);
  std::regex entry(R"(^\s*\[\s*\d+\]\s+(\S+)\s*$)");
  while (std::getline(lines, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, entry)) break;
    exported.insert(m[1]);
  }
  EXPECT_EQ(exported, (std::set<std::string>{"plugMain", "SetLogCallback"}));
}
