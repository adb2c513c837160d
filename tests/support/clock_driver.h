#pragma once
// Moves a TestClock for code that waits on it while callbacks come on a
// queue: whenever a thread waits on the clock, the driver first lets the
// watched queue run what has been posted to it, and only if a thread still
// waits, and the code under test is not busy with an answer it already has
// (busy()), moves the clock one step. So a reply that is on its way is
// always handled before time moves on, and time-outs come in virtual time.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/dispatch.h"

namespace tests {

class ClockDriver {
 public:
  explicit ClockDriver(std::shared_ptr<platform::TestClock> clock,
                       platform::Duration step = std::chrono::milliseconds(100))
      : clock_(std::move(clock)), step_(step), thread_([this] { run(); }) {}
  ~ClockDriver() {
    stop_ = true;
    thread_.join();
  }
  ClockDriver(const ClockDriver&) = delete;
  ClockDriver& operator=(const ClockDriver&) = delete;

  // What to drain and to ask before each step. Once unwatch() returns, busy
  // is not called any more.
  void watch(std::shared_ptr<platform::DispatchQueue> queue, std::function<bool()> busy) {
    std::lock_guard<std::mutex> g(mutex_);
    queue_ = std::move(queue);
    busy_ = std::move(busy);
  }
  void unwatch() { watch(nullptr, nullptr); }
  // Called on the driver's thread after each step, with the step's number.
  void onStep(std::function<void(int)> hook) {
    std::lock_guard<std::mutex> g(mutex_);
    hook_ = std::move(hook);
  }
  int steps() const { return steps_; }

 private:
  void run() {
    while (!stop_) {
      if (clock_->waiters() == 0) {
        std::this_thread::yield();
        continue;
      }
      std::shared_ptr<platform::DispatchQueue> queue;
      {
        std::lock_guard<std::mutex> g(mutex_);
        queue = queue_;
      }
      if (queue) queue->sync([] {});
      std::function<void(int)> hook;
      {
        std::lock_guard<std::mutex> g(mutex_);
        if (clock_->waiters() == 0 || (busy_ && busy_())) {
          std::this_thread::yield();
          continue;
        }
        hook = hook_;
      }
      clock_->advance(step_);
      const int n = ++steps_;
      if (hook) hook(n);
    }
  }

  std::shared_ptr<platform::TestClock> clock_;
  platform::Duration step_;
  std::atomic<bool> stop_{false};
  std::atomic<int> steps_{0};
  std::mutex mutex_;
  std::shared_ptr<platform::DispatchQueue> queue_;
  std::function<bool()> busy_;
  std::function<void(int)> hook_;
  std::thread thread_;
};

}  // namespace tests
