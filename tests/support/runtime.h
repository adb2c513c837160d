#pragma once
// Helpers for tests of code that runs on the platform runtime: a one-shot
// latch, and running the main loop on the test's own (main) thread until
// something has happened.

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/run_loop.h"

namespace tests {

class Latch {
 public:
  void open() {
    // Notified under the lock: a waiter may destroy the latch as soon as it
    // sees it open.
    std::lock_guard<std::mutex> g(m_);
    open_ = true;
    cv_.notify_all();
  }
  // Real-time bound only so that a broken runtime fails instead of hanging.
  bool wait(std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, bound, [&] { return open_; });
  }
  bool isOpen() {
    std::lock_guard<std::mutex> g(m_);
    return open_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Runs the main run loop (the caller must be the main thread) until done()
// holds; false when it did not within the real-time bound.
inline bool runMainUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds bound = std::chrono::seconds(20)) {
  auto giveUp = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    platform::RunLoop::main()->runOnce(platform::deadlineAfter(std::chrono::milliseconds(5)));
  }
  return true;
}

// Spins (yielding) until done() holds; false after the real-time bound.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
  auto giveUp = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::yield();
  }
  return true;
}

// The kernel's id of the calling thread.
inline pid_t currentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// True when thread tid of this process is blocked in the kernel (state S:
// waiting on a futex, a socket, a sleep). A test that must act only once
// another thread waits inside a call waits for this instead of a fixed time.
inline bool threadIsSleeping(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The state follows the command name, which is in parentheses and may
  // itself hold spaces or parentheses.
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

}  // namespace tests
