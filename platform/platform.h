// Thin operating-system layer: everything the plugin needs from Windows (or its
// nearest Linux equivalent) goes through these few functions.
#pragma once
#include <cstdint>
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

// Handle of the GL rendering context current on this thread (WGL on Windows,
// EGL or else GLX on Linux); nullptr when none is current.
void* currentGLContext();

// The user's documents folder (the shell's known folder on Windows, XDG or
// $HOME/Documents on Linux), UTF-8, empty when unknown.
std::string documentsFolder();

}  // namespace platform
