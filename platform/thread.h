#pragma once
// Threads that own a run loop, and a thread that runs the main loop for a
// headless process or a test.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/closure.h"
#include "platform/run_loop.h"

namespace platform {

// A thread with its own run loop. The loop exists from construction, so work
// can be performed on it and timers added before the thread starts; inside
// the body RunLoop::current() is that loop. An exception that escapes the
// body is logged. Keep it in a shared_ptr when several threads use it.
class Thread {
 public:
  explicit Thread(Closure body, std::string name = {});
  // Cancels the thread, stops its run loop and waits for the body to end
  // (on the thread itself it lets the thread go on and detaches it).
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  void start();
  // Asks the body to end: isCancelled() turns true and the run loop stops.
  void cancel();
  bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
  bool isExecuting() const { return executing_.load(std::memory_order_acquire); }
  bool isFinished() const { return finished_.load(std::memory_order_acquire); }
  // Waits for the body to end; does nothing on the thread itself or before
  // start.
  void join();

  const std::shared_ptr<RunLoop>& runLoop() const { return loop_; }
  const std::string& name() const { return name_; }

  // True on a Thread whose cancel() was called.
  static bool currentIsCancelled();

 private:
  Closure body_;
  std::string name_;
  std::shared_ptr<RunLoop> loop_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> executing_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// Runs the main run loop on a thread of its own, designated as the main
// thread for its lifetime (isMainThread() is true there and only there).
// For tests and headless processes that have no event loop on their initial
// thread. The destructor stops the loop, joins the thread and gives the main
// thread back to the one designated before.
class MainLoopThread {
 public:
  MainLoopThread();
  ~MainLoopThread();
  MainLoopThread(const MainLoopThread&) = delete;
  MainLoopThread& operator=(const MainLoopThread&) = delete;

  // Runs work on the main loop and waits for it.
  void runAndWait(const Closure& work);

 private:
  std::atomic<bool> stop_{false};
  std::thread::id previous_;
  std::thread thread_;
};

}  // namespace platform
