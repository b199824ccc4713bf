/*
 * Runs tasks one at a time on a worker thread. run() hands over a pointer to the caller's function
 * and blocks until loop() clears it, so the function outlives its use.
 */
#include "gst/gl_thread.h"

namespace kgst {

void GLThread::start() {
  if (running()) return;
  quit_ = false;
  thread_ = std::thread([this] { loop(); });
}

void GLThread::run(const std::function<void()>& task) {
  std::unique_lock<std::mutex> lock(mutex_);
  task_ = &task;
  wake_.notify_one();
  done_.wait(lock, [this] { return task_ == nullptr; });
}

void GLThread::stop() {
  if (!running()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void GLThread::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || task_ != nullptr; });
    // Tested before quit_, so a task already handed over still runs. The mutex stays held
    // meanwhile: a task must not call run() or stop().
    if (task_) {
      (*task_)();
      task_ = nullptr;
      done_.notify_all();
    } else if (quit_) {
      return;
    }
  }
}

}  // namespace kgst
