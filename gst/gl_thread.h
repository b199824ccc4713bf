// One thread that owns a GL context: every GL call of an element runs here,
// so the context is current on exactly one thread from creation to
// destruction, whichever GStreamer thread asks (the streaming thread for
// frames, the application thread for start and stop).
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kgst {

class GLThread {
 public:
  GLThread() = default;
  ~GLThread() { stop(); }
  GLThread(const GLThread&) = delete;
  GLThread& operator=(const GLThread&) = delete;

  void start();
  // Runs `task` on the thread and returns when it has finished.
  void run(const std::function<void()>& task);
  // Finishes the task under way, then ends the thread.
  void stop();
  bool running() const { return thread_.joinable(); }

 private:
  void loop();
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void()>* task_ = nullptr;
  bool quit_ = false;
};

}  // namespace kgst
