#include "host/shared_library.h"
#include "host/wide_text.h"

namespace host::shlib {

void* open(const std::string& path, std::string& error) {
  HMODULE module = LoadLibraryW(wideFromUtf8(path).c_str());
  if (!module) {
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

}  // namespace host::shlib
