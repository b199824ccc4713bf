// Thin operating-system layer: everything the plugin needs from Windows (or its
// nearest Linux equivalent) goes through these few functions.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace platform {

// Debugger output channel: OutputDebugStringA on Windows, nothing on Linux.
void debugOutput(const char* text);

// Environment.
bool envExists(const char* name);
std::string envValue(const char* name);

// Real-time clock (calendar time) in nanoseconds since the epoch.
int64_t realTimeNanos();
// Monotonic clock in nanoseconds from an arbitrary origin.
int64_t monotonicNanos();
// CPU time of the whole process (every thread, the GL driver's workers
// included) in nanoseconds, user plus kernel.
int64_t processCpuNanos();

// Handle of the GL rendering context current on this thread (WGL on Windows,
// EGL or else GLX on Linux); nullptr when none is current.
void* currentGLContext();

// The user's documents folder, UTF-8, empty when unknown. Windows: the shell's
// SHGetFolderPathW (looked up from shell32 once per process). Linux: the XDG
// documents folder ($XDG_DOCUMENTS_DIR, else the user-dirs.dirs entry), else
// $HOME/Documents.
std::string documentsFolder();

// Separator between the parts of a file path ('\\' on Windows, '/' on Linux).
extern const char kPathSeparator;

// Whether a file or folder exists at this UTF-8 path. On Windows UTF-8 paths
// become UTF-16; text that is not valid UTF-8 is read in the ANSI code page.
bool pathExists(const std::string& path);
// Opens the file at this UTF-8 path for appending bytes as they are (no
// newline translation); null when it cannot be opened.
std::FILE* openForAppend(const std::string& path);

// The local calendar time now, through the C library's time zone rules.
std::tm localTimeNow();

}  // namespace platform
