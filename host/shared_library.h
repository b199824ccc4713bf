// Opening a plugin file and finding its exports: dlopen on Linux, LoadLibraryW
// on Windows; where the host's own file is, and its environment. The only
// operating-system code the host's plugin calls need.
#pragma once
#include <string>

namespace host::shlib {

// Null with `error` set when the file cannot be loaded. `path` is UTF-8.
void* open(const std::string& path, std::string& error);
void* symbol(void* library, const char* name);
void close(void* library);

// The folder of the program or shared object that holds `address`; empty when unknown.
std::string folderHolding(const void* address);

// Whether a file (not a folder) is there; `path` is UTF-8.
bool fileExists(const std::string& path);

// Sets an environment variable unless it is set already.
void setDefaultEnvironment(const char* name, const char* value);

}  // namespace host::shlib
