// What a debugger (or DebugView) shows of a Windows process: the texts it
// passes to OutputDebugStringA. Without a debugger attached, Windows (and Wine)
// hand each text to whoever holds the "DBWIN_BUFFER" shared memory and its two
// events; this listener holds them and collects the texts on its own thread.
// One listener per session at a time. Windows only.
#pragma once
#ifdef _WIN32
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testenv {

class DebuggerChannel {
 public:
  DebuggerChannel();
  ~DebuggerChannel();
  DebuggerChannel(const DebuggerChannel&) = delete;
  DebuggerChannel& operator=(const DebuggerChannel&) = delete;

  bool listening() const { return buffer_ != nullptr; }
  // Every text received from this process, in order, once there are `count`
  // of them or two seconds have passed (the texts arrive on the listener's
  // thread, a little after OutputDebugStringA returns).
  std::vector<std::string> waitFor(size_t count) const;

 private:
  void run();
  void* bufferReady_ = nullptr;
  void* dataReady_ = nullptr;
  void* mapping_ = nullptr;
  const void* buffer_ = nullptr;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<std::string> texts_;
  std::thread thread_;
};

}  // namespace testenv
#endif
