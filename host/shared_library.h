// Opening a plugin file and finding its exports: dlopen on Linux, LoadLibraryW
// on Windows. The only operating-system code the host's plugin calls need.
#pragma once
#include <string>

namespace host::shlib {

// Null with `error` set when the file cannot be loaded. `path` is UTF-8.
void* open(const std::string& path, std::string& error);
void* symbol(void* library, const char* name);
void close(void* library);

}  // namespace host::shlib
