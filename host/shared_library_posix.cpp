#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "host/shared_library.h"

namespace host::shlib {

void* open(const std::string& path, std::string& error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror() can return null, which a std::string cannot take.
    const char* e = dlerror();
    error = e ? e : "dlopen failed";
  }
  return handle;
}

void* symbol(void* library, const char* name) { return dlsym(library, name); }

void close(void* library) { dlclose(library); }

std::string folderHolding(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return {};
  std::string self = info.dli_fname;
  // The main program is named as it was started (a bare name when the shell
  // found it on PATH, or one relative to the folder it started in): the
  // kernel knows its file.
  if (self.empty() || std::strcmp(info.dli_fname, program_invocation_name) == 0) {
    char exe[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) self.assign(exe, size_t(n));
  }
  const size_t slash = self.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : self.substr(0, slash);
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void setDefaultEnvironment(const char* name, const char* value) { setenv(name, value, 0); }

}  // namespace host::shlib
