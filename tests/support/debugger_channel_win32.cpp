/*
 * Plays the listener's half of the debug-output handshake: a thread signals that the buffer is
 * free, waits for a writer's data and copies it into texts_. The mutex guards that list between
 * the thread and waitFor, and without a mapped buffer the thread is not started.
 */
#include "tests/support/debugger_channel.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>

namespace testenv {

namespace {
// The shared memory's layout: the writer's process id, then its NUL-ended text.
struct DbwinBuffer {
  DWORD processId;
  char text[4096 - sizeof(DWORD)];
};
}  // namespace

DebuggerChannel::DebuggerChannel() {
  bufferReady_ = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
  dataReady_ = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
  mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DbwinBuffer), L"DBWIN_BUFFER");
  if (!bufferReady_ || !dataReady_ || !mapping_) return;
  buffer_ = MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, sizeof(DbwinBuffer));
  if (buffer_) thread_ = std::thread([this] { run(); });
}

DebuggerChannel::~DebuggerChannel() {
  // The thread reads the mapped memory, so it must end before the view is unmapped; its 20 ms wait
  // lets it notice stop_ soon.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (buffer_) UnmapViewOfFile(buffer_);
  for (void* h : {mapping_, dataReady_, bufferReady_})
    if (h) CloseHandle(h);
}

std::vector<std::string> DebuggerChannel::waitFor(size_t count) const {
  std::unique_lock<std::mutex> lock(mutex_);
  arrived_.wait_for(lock, std::chrono::seconds(2), [&] { return texts_.size() >= count; });
  return texts_;
}

void DebuggerChannel::run() {
  const auto* shared = static_cast<const DbwinBuffer*>(buffer_);
  while (!stop_) {
    // The buffer is free: a writer may fill it, then signals its data.
    SetEvent(bufferReady_);
    if (WaitForSingleObject(dataReady_, 20) != WAIT_OBJECT_0) continue;
    // Another process's text is dropped, yet the loop still frees the buffer for the next writer.
    if (shared->processId != GetCurrentProcessId()) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      texts_.emplace_back(shared->text, strnlen(shared->text, sizeof shared->text));
    }
    arrived_.notify_all();
  }
}

}  // namespace testenv
