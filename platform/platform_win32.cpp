#include "platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shlobj.h>

namespace platform {

namespace {
std::string utf8FromWide(const wchar_t* w) {
  if (!w) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(size_t(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, &out[0], n, nullptr, nullptr);
  return out;
}
std::wstring wideFromUtf8(const char* s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  if (n <= 1) return {};
  std::wstring out(size_t(n - 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, -1, &out[0], n);
  return out;
}
}  // namespace

void debugOutput(const char* text) { OutputDebugStringA(text); }

bool envExists(const char* name) {
  std::wstring w = wideFromUtf8(name);
  return GetEnvironmentVariableW(w.c_str(), nullptr, 0) != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

std::string envValue(const char* name) {
  std::wstring w = wideFromUtf8(name);
  DWORD n = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring buf(n, L'\0');
  DWORD got = GetEnvironmentVariableW(w.c_str(), &buf[0], n);
  buf.resize(got);
  return utf8FromWide(buf.c_str());
}

int64_t realTimeNanos() {
  FILETIME ft;
  GetSystemTimePreciseAsFileTime(&ft);
  ULARGE_INTEGER u;
  u.LowPart = ft.dwLowDateTime;
  u.HighPart = ft.dwHighDateTime;
  // 100 ns ticks since 1601 -> ns since 1970.
  return (int64_t(u.QuadPart) - 116444736000000000LL) * 100;
}

int64_t monotonicNanos() {
  static LARGE_INTEGER freq = [] { LARGE_INTEGER f; QueryPerformanceFrequency(&f); return f; }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return int64_t(double(c.QuadPart) * 1e9 / double(freq.QuadPart));
}

void* currentGLContext() { return reinterpret_cast<void*>(wglGetCurrentContext()); }

std::string documentsFolder() {
  // Looked up at run time so the DLL imports nothing from the shell.
  using GetKnownFolderPathFn = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
  std::string out;
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  HMODULE ole = LoadLibraryW(L"ole32.dll");
  if (shell && ole) {
    auto getPath = reinterpret_cast<GetKnownFolderPathFn>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SHGetKnownFolderPath")));
    auto freeMem = reinterpret_cast<void(WINAPI*)(LPVOID)>(
        reinterpret_cast<void*>(GetProcAddress(ole, "CoTaskMemFree")));
    static const GUID documents = {0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
    PWSTR path = nullptr;
    if (getPath && getPath(documents, 0, nullptr, &path) == S_OK && path) {
      out = utf8FromWide(path);
      if (freeMem) freeMem(path);
    }
  }
  if (ole) FreeLibrary(ole);
  if (shell) FreeLibrary(shell);
  return out;
}

}  // namespace platform
