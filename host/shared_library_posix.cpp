/*
 * Implements the host's library calls with dlopen, resolving symbols at open and keeping them out
 * of the global scope.
 */
#include <dlfcn.h>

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

}  // namespace host::shlib
