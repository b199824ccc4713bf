/*
 * Implements the platform layer with Win32 calls. Environment names, values and paths are UTF-8
 * for the caller and UTF-16 for the system's wide functions, so they are converted on the way in
 * and out. A conversion that yields nothing gives an empty string, which the path functions treat
 * as a missing file.
 */
#include "platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace platform {

namespace {
std::string utf8FromWide(const wchar_t* w) {
  if (!w) return {};
  // Passing -1 makes the count include the terminator: "abc" gives 4 and a string of 3 characters.
  // A count of 1 is empty text and 0 a failure; both return empty.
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
  // Only the not-found error counts as absent, so a variable that is set but empty still exists.
  return GetEnvironmentVariableW(w.c_str(), nullptr, 0) != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

std::string envValue(const char* name) {
  std::wstring w = wideFromUtf8(name);
  DWORD n = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring buf(n, L'\0');
  DWORD got = GetEnvironmentVariableW(w.c_str(), &buf[0], n);
  // The first call counts the terminator and the second does not: for "cpu" n is 4 and got is 3,
  // so the spare character is cut off here.
  buf.resize(got);
  return utf8FromWide(buf.c_str());
}

int64_t realTimeNanos() {
  FILETIME ft;
  GetSystemTimePreciseAsFileTime(&ft);
  ULARGE_INTEGER u;
  u.LowPart = ft.dwLowDateTime;
  // The epoch offset has to come off before scaling: it alone is about 1.16e17 ticks, and a
  // hundred times that does not fit in int64_t.
  u.HighPart = ft.dwHighDateTime;
  // 100 ns ticks since 1601 -> ns since 1970.
  return (int64_t(u.QuadPart) - 116444736000000000LL) * 100;
}

int64_t monotonicNanos() {
  static LARGE_INTEGER freq = [] { LARGE_INTEGER f; QueryPerformanceFrequency(&f); return f; }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  // The product is formed in double because in 64-bit integers it would overflow: at a 10 MHz
  // counter, after about 922 s.
  return int64_t(double(c.QuadPart) * 1e9 / double(freq.QuadPart));
}

int64_t processCpuNanos() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  // The low half is unsigned, so widening it cannot spill sign bits into the high half.
  auto ticks = [](const FILETIME& f) { return (int64_t(f.dwHighDateTime) << 32) | int64_t(f.dwLowDateTime); };
  return (ticks(kernel) + ticks(user)) * 100;  // FILETIME counts 100 ns
}

void* currentGLContext() { return reinterpret_cast<void*>(wglGetCurrentContext()); }

std::string documentsFolder() {
  // SHGetFolderPathW is looked up from shell32 once per process, at run time,
  // so the DLL imports nothing from the shell; shell32 then stays loaded.
  using GetFolderPathFn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
  // The initializer runs once, so a failed lookup is remembered too and later calls return empty
  // at once.
  static const GetFolderPathFn getFolderPath = [] {
    HMODULE shell = LoadLibraryW(L"shell32.dll");
    return shell ? reinterpret_cast<GetFolderPathFn>(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")))
                 : nullptr;
  }();
  if (!getFolderPath) return {};
  wchar_t path[MAX_PATH] = {};  // 260 wide characters
  const int kPersonal = 5;      // CSIDL_PERSONAL, the documents folder
  const DWORD kCurrent = 0;     // SHGFP_TYPE_CURRENT
  if (getFolderPath(nullptr, kPersonal, nullptr, kCurrent, path) != S_OK) return {};
  path[MAX_PATH - 1] = L'\0';
  return utf8FromWide(path);
}

const char kPathSeparator = '\\';

namespace {
// A UTF-8 path as the file system's UTF-16; text that is not valid UTF-8 is
// taken to be in the system's ANSI code page.
std::wstring widePath(const std::string& path) {
  if (path.empty()) return {};
  UINT codePage = CP_UTF8;
  // With this flag invalid UTF-8 makes the call fail instead of being replaced, and that failure
  // is what leads to the ANSI attempt below.
  DWORD flags = MB_ERR_INVALID_CHARS;
  int n = MultiByteToWideChar(codePage, flags, path.c_str(), -1, nullptr, 0);
  if (n <= 0) {
    codePage = CP_ACP;
    flags = 0;
    n = MultiByteToWideChar(codePage, flags, path.c_str(), -1, nullptr, 0);
  }
  if (n <= 1) return {};
  std::wstring out(size_t(n - 1), L'\0');
  // Code page and flags have to be the pair that measured n, or the buffer size would not fit the
  // text.
  MultiByteToWideChar(codePage, flags, path.c_str(), -1, &out[0], n);
  return out;
}
}  // namespace

bool pathExists(const std::string& path) {
  const std::wstring w = widePath(path);
  // Folders have attributes as well as files, so either one counts as existing.
  return !w.empty() && GetFileAttributesW(w.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::FILE* openForAppend(const std::string& path) {
  const std::wstring w = widePath(path);
  return w.empty() ? nullptr : _wfopen(w.c_str(), L"ab");
}

std::tm localTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm out{};
  // The result comes first here, the reverse of localtime_r.
  localtime_s(&out, &now);
  return out;
}

}  // namespace platform
