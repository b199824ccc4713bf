/*
 * The Windows half of the shlib functions. Paths are UTF-8 at the interface and UTF-16 only around
 * the system calls, and the void* that open returns is the HMODULE symbol and close cast back.
 */
#include "host/shared_library.h"
#include "host/wide_text.h"

#include <cstdlib>

namespace host::shlib {

void* open(const std::string& path, std::string& error) {
  HMODULE module = LoadLibraryW(wideFromUtf8(path).c_str());
  if (!module) {
    // Read before any other call can overwrite the thread's last error.
    const DWORD code = GetLastError();
    char text[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                   nullptr);
    error = path + ": LoadLibrary failed (" + std::to_string(code) + ") " + text;
  }
  return reinterpret_cast<void*>(module);
}

void* symbol(void* library, const char* name) {
  // GetProcAddress answers a FARPROC; the detour through void(*)() keeps the
  // conversion to a data pointer free of cast-function-type warnings.
  auto fn = reinterpret_cast<void (*)()>(GetProcAddress(static_cast<HMODULE>(library), name));
  return reinterpret_cast<void*>(fn);
}

void close(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

std::string folderHolding(const void* address) {
  HMODULE module = nullptr;
  // FROM_ADDRESS makes the second argument an address inside the module instead of a name;
  // UNCHANGED_REFCOUNT takes no reference, so there is none to free.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module))
    return {};
  wchar_t wide[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(module, wide, MAX_PATH);
  // A result of MAX_PATH means the path was cut short, so the folder counts as unknown.
  if (n == 0 || n >= MAX_PATH) return {};
  // Measures first. Passing n instead of -1 leaves the terminator out of the count.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, int(n), nullptr, 0, nullptr, nullptr);
  std::string path(size_t(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, int(n), &path[0], bytes, nullptr, nullptr);
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool fileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(wideFromUtf8(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void setDefaultEnvironment(const char* name, const char* value) {
  // _putenv_s overwrites, so the getenv test is what keeps a value already set.
  if (!std::getenv(name)) _putenv_s(name, value);
}

}  // namespace host::shlib
