#pragma once
// Moves a TestClock for code that waits on it while callbacks come on a
// queue: whenever a thread waits on the clock, the driver first lets the
// queue run what has been posted to it, and only if a thread still waits
// moves the clock one step. So a reply that is already on its way is always
// handled before time moves on, and time-outs come in virtual time.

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
  ClockDriver(std::shared_ptr<platform::TestClock> clock, std::shared_ptr<platform::DispatchQueue> queue,
              platform::Duration step = std::chrono::milliseconds(100))
      : clock_(std::move(clock)), queue_(std::move(queue)), step_(step), thread_([this] { run(); }) {}
  ~ClockDriver() {
    stop_ = true;
    thread_.join();
  }
  ClockDriver(const ClockDriver&) = delete;
  ClockDriver& operator=(const ClockDriver&) = delete;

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
      queue_->sync([] {});
      if (clock_->waiters() == 0) continue;
      clock_->advance(step_);
      const int n = ++steps_;
      std::function<void(int)> hook;
      {
        std::lock_guard<std::mutex> g(mutex_);
        hook = hook_;
      }
      if (hook) hook(n);
    }
  }

  std::shared_ptr<platform::TestClock> clock_;
  std::shared_ptr<platform::DispatchQueue> queue_;
  platform::Duration step_;
  std::atomic<bool> stop_{false};
  std::atomic<int> steps_{0};
  std::mutex mutex_;
  std::function<void(int)> hook_;
  std::thread thread_;
};

}  // namespace tests
