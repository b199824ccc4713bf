// The performance log as a host meets it: the built plugin (the Linux library,
// or the DLL under Wine) loaded by the headless host, a "perf_on" marker in
// the KeloFX folder of the user's documents folder, and real frames for a
// little over the 5 s a line takes. On Windows the documents folder is the one
// the shell reports, moved to a folder of the test's own; on Linux the test
// gives the plugin a home of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/host_session.h"
#include "host/plugin_library.h"
#include "tests/support/gl_test_env.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shlobj.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// Moves the shell's documents folder for the current user, as OneDrive or an
// administrator does, through the registry entry the shell reads; put back on
// destruction. Under Wine the registry is this build tree's prefix, so the
// test's marker is seen by no other test run (the prefix's own documents
// folder is the Unix home, shared by every tree).
class DocumentsRedirect {
 public:
  explicit DocumentsRedirect(const fs::path& folder) {
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key_) != ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    DWORD size = 0;
    had_ = RegQueryValueExW(key_, kValue, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS;
    if (had_) {
      old_.resize(size);
      had_ = RegQueryValueExW(key_, kValue, nullptr, &type_, old_.data(), &size) == ERROR_SUCCESS;
    }
    const std::wstring text = folder.wstring();
    RegSetValueExW(key_, kValue, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD((text.size() + 1) * sizeof(wchar_t)));
  }
  ~DocumentsRedirect() {
    if (!key_) return;
    if (had_) {
      RegSetValueExW(key_, kValue, 0, type_, old_.data(), DWORD(old_.size()));
    } else {
      RegDeleteValueW(key_, kValue);
    }
    RegCloseKey(key_);
  }

 private:
  static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  static constexpr const wchar_t* kValue = L"Personal";
  HKEY key_ = nullptr;
  bool had_ = false;
  DWORD type_ = REG_EXPAND_SZ;
  std::vector<BYTE> old_;
};

// The documents folder the shell reports now.
fs::path shellDocuments() {
  wchar_t path[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return {};
  return fs::path(path);
}
#endif

TEST(PerfLogInAHost, AMarkerInTheDocumentsFolderWritesPerfLogThere) {
  REQUIRE_GL();
  testenv::setEnv("FX_PERF", nullptr);
  const fs::path scratch =
      fs::temp_directory_path() /
      ("kelo-perf-host-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::remove_all(scratch);
#ifdef _WIN32
  // The plugin asks the shell; the shell answers with the moved folder.
  fs::create_directories(scratch / "Documents");
  DocumentsRedirect redirect(scratch / "Documents");
  const fs::path documents = shellDocuments();
  ASSERT_EQ(documents, scratch / "Documents") << "the shell does not report the moved documents folder";
#else
  // A home of the test's own, with no XDG entry: $HOME/Documents.
  testenv::setEnv("HOME", scratch.string().c_str());
  testenv::setEnv("XDG_DOCUMENTS_DIR", nullptr);
  testenv::setEnv("XDG_CONFIG_HOME", nullptr);
  const fs::path documents = scratch / "Documents";
#endif
  const fs::path folder = documents / "KeloFX";
  const bool madeFolder = !fs::exists(folder);
  fs::create_directories(folder);
  const fs::path marker = folder / "perf_on", log = folder / "perf.log";
  const bool logExisted = fs::exists(log);
  const uintmax_t logBefore = logExisted ? fs::file_size(log) : 0;
  // Whatever happens, the marker and what the test made go again: a marker
  // left behind would switch the log on for every later run.
  struct CleanUp {
    std::function<void()> run;
    ~CleanUp() { run(); }
  } cleanUp{[&] {
    std::error_code ignored;
    fs::remove(marker, ignored);
    if (!logExisted) fs::remove(log, ignored);
    if (madeFolder) fs::remove(folder, ignored);
    fs::remove_all(scratch, ignored);
  }};
  std::ofstream(marker) << "";

  host::PluginLibrary lib;
  ASSERT_TRUE(lib.load(testenv::pluginPath())) << lib.error();
  {
    host::HostSession s(lib);
    ASSERT_TRUE(s.open(64, 48));
    host::InputTexture input;
    input.upload(4, 4, std::vector<uint8_t>(64, 255));
    // A host's frames for 5.6 s: 50 a second, idle in between.
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; std::chrono::steady_clock::now() - start < std::chrono::milliseconds(5600); ++frame) {
      ASSERT_EQ(s.process(&input, frame / 50.0), FF_SUCCESS);
      ASSERT_TRUE(s.violations().empty()) << s.violationText();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::ifstream in(log, std::ios::binary);
  in.seekg(std::streamoff(logBefore));
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // One line (two on a machine that stalls right at the end), each ending in
  // a bare newline: the file is written without newline translation.
  const std::string oneLine =
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  Kelo Torvane         64x48    scale 100%  +[\d.]+ fps  )"
      R"(gpu +-?[\d.]+ ms \(max +[\d.]+\)  cpu +[\d.]+ ms \(max +[\d.]+\)\n)";
  EXPECT_TRUE(std::regex_match(written, std::regex("(" + oneLine + "){1,2}")))
      << "perf.log in " << folder.string() << " holds: " << written;
}

}  // namespace
