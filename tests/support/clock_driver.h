#pragma once
// Moves a TestClock for code that waits on it while callbacks come on a
// queue: whenever a thread waits on the clock, the driver first lets the
// watched queue run what has been posted to it, and only if a thread still
// waits, and the code under test is not busy with an answer it already has
// (busy()), moves the clock one step. So a reply that is on its way is
// always handled before time moves on, and time-outs come in virtual time.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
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
  static void backOff() { std::this_thread::yield(); }

  // Waits until the queue has run what was posted to it before. (One lock
  // for every drain: a sync would make a lock of its own each time.)
  void drain(platform::DispatchQueue& queue) {
    std::unique_lock<std::mutex> l(drainMutex_);
    const std::uint64_t ticket = ++posted_;
    queue.async([this, ticket] {
      std::lock_guard<std::mutex> g(drainMutex_);
      drained_ = std::max(drained_, ticket);
      drainedChanged_.notify_all();
    });
    drainedChanged_.wait(l, [&] { return drained_ >= ticket; });
  }

  void run() {
    while (!stop_) {
      if (clock_->waiters() == 0) {
        backOff();
        continue;
      }
      std::shared_ptr<platform::DispatchQueue> queue;
      {
        std::lock_guard<std::mutex> g(mutex_);
        queue = queue_;
      }
      if (queue) drain(*queue);
      std::function<void(int)> hook;
      {
        std::lock_guard<std::mutex> g(mutex_);
        if (clock_->waiters() == 0 || (busy_ && busy_())) {
          backOff();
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
  std::mutex drainMutex_;
  std::condition_variable drainedChanged_;
  std::uint64_t posted_ = 0;
  std::uint64_t drained_ = 0;
  std::thread thread_;
};

}  // namespace tests
