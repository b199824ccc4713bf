/*
 * Implements the platform layer with POSIX calls, EGL and GLX. Most of the logic is in finding the
 * documents folder, which tries the environment, then the XDG user-dirs file, then a default under
 * HOME.
 */
#include "platform/platform.h"

#include <EGL/egl.h>
#include <GL/glx.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

namespace platform {

void debugOutput(const char*) {}

bool envExists(const char* name) { return std::getenv(name) != nullptr; }

std::string envValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

int64_t realTimeNanos() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Seconds are widened before scaling, so the product is computed in 64 bits: 2 s and 5 ns give
  // 2000000005.
  return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t monotonicNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t processCpuNanos() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void* currentGLContext() {
  EGLContext egl = eglGetCurrentContext();
  // GLX is asked only when no EGL context is current.
  if (egl != EGL_NO_CONTEXT) return egl;
  return reinterpret_cast<void*>(glXGetCurrentContext());
}

namespace {

// The documents entry of the XDG user-dirs file, as `xdg-user-dir DOCUMENTS`
// reads it: XDG_DOCUMENTS_DIR="$HOME/..." or an absolute path; empty when
// the file or the entry is missing or malformed.
std::string userDirsDocuments(const std::string& home) {
  std::string config = envValue("XDG_CONFIG_HOME");
  if (config.empty()) {
    if (home.empty()) return {};
    config = home + "/.config";
  }
  // If the file cannot be opened, the first getline fails and the result is empty.
  std::ifstream file(config + "/user-dirs.dirs");
  const std::string key = "XDG_DOCUMENTS_DIR=\"";
  std::string line;
  while (std::getline(file, line)) {
    // The key has to start the line, so commented-out entries are passed over.
    if (line.compare(0, key.size(), key) != 0) continue;
    const size_t end = line.find('"', key.size());
    // The first line with the key settles the answer; a missing closing quote ends the search.
    if (end == std::string::npos) return {};
    std::string value = line.substr(key.size(), end - key.size());
    // Five is the length of "$HOME": with home "/home/u", "$HOME/Docs" becomes "/home/u/Docs".
    if (value.compare(0, 5, "$HOME") == 0) {
      if (home.empty()) return {};
      value = home + value.substr(5);
    }
    // A relative entry means nothing to set here, like one equal to $HOME
    // ("documents disabled").
    if (value.empty() || value[0] != '/' || value == home || value == home + "/") return {};
    return value;
  }
  return {};
}

}  // namespace

std::string documentsFolder() {
  std::string xdg = envValue("XDG_DOCUMENTS_DIR");
  if (!xdg.empty()) return xdg;
  const std::string home = envValue("HOME");
  std::string fromFile = userDirsDocuments(home);
  if (!fromFile.empty()) return fromFile;
  // Reached when the file gave no usable entry; without HOME the result is empty.
  return home.empty() ? std::string() : home + "/Documents";
}

const char kPathSeparator = '/';

bool pathExists(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link whose target is gone counts as absent.
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

// Append mode creates a missing file but not a missing folder.
std::FILE* openForAppend(const std::string& path) { return std::fopen(path.c_str(), "ab"); }

std::tm localTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm out{};
  localtime_r(&now, &out);
  return out;
}

}  // namespace platform
