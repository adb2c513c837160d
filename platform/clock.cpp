#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace platform {

TimePoint SystemClock::now() const { return std::chrono::steady_clock::now(); }

void SystemClock::sleepUntil(TimePoint deadline) { std::this_thread::sleep_until(deadline); }

bool SystemClock::waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, TimePoint deadline,
                            const std::function<bool()>& pred) {
  return cv.wait_until(lock, deadline, pred);
}

TestClock::TestClock() : now_(TimePoint{} + std::chrono::hours(1)) {}

TimePoint TestClock::now() const {
  std::lock_guard<std::mutex> g(mutex_);
  return now_;
}

void TestClock::sleepUntil(TimePoint deadline) {
  std::unique_lock<std::mutex> l(mutex_);
  if (autoAdvance_) {
    if (deadline > now_) {
      now_ = deadline;
      l.unlock();
      notifyWaiters();
    }
    return;
  }
  ++waiters_;
  changed_.wait(l, [&] { return now_ >= deadline || autoAdvance_; });
  --waiters_;
  if (now_ < deadline) {  // auto-advance switched on while we slept
    now_ = deadline;
    l.unlock();
    notifyWaiters();
  }
}

bool TestClock::waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, TimePoint deadline,
                          const std::function<bool()>& pred) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    ++waiters_;
    conditions_.push_back(&cv);
  }
  bool result = false;
  for (;;) {
    if (pred()) {
      result = true;
      break;
    }
    if (now() >= deadline) {
      result = false;
      break;
    }
    // advance() notifies cv; the short real slice only covers a notification
    // that raced with this thread going to sleep.
    cv.wait_for(lock, std::chrono::milliseconds(2));
  }
  {
    std::lock_guard<std::mutex> g(mutex_);
    --waiters_;
    auto it = std::find(conditions_.begin(), conditions_.end(), &cv);
    if (it != conditions_.end()) conditions_.erase(it);
  }
  return result;
}

void TestClock::advance(Duration by) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    now_ += by;
  }
  notifyWaiters();
}

void TestClock::setAutoAdvance(bool on) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    autoAdvance_ = on;
  }
  notifyWaiters();
}

int TestClock::waiters() const {
  std::lock_guard<std::mutex> g(mutex_);
  return waiters_;
}

void TestClock::notifyWaiters() {
  std::lock_guard<std::mutex> g(mutex_);
  changed_.notify_all();
  for (auto* cv : conditions_) cv->notify_all();
}

namespace {
std::mutex& clockMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<Clock>& installed() {
  static std::shared_ptr<Clock> c = std::make_shared<SystemClock>();
  return c;
}
std::atomic<Clock*>& current() {
  static std::atomic<Clock*> c{installed().get()};
  return c;
}
}  // namespace

std::shared_ptr<Clock> currentClock() {
  std::lock_guard<std::mutex> g(clockMutex());
  return installed();
}

Clock& clock() { return *current().load(std::memory_order_acquire); }

std::shared_ptr<Clock> setClock(std::shared_ptr<Clock> c) {
  std::lock_guard<std::mutex> g(clockMutex());
  if (!c) c = std::make_shared<SystemClock>();
  std::shared_ptr<Clock> previous = installed();
  installed() = c;
  current().store(c.get(), std::memory_order_release);
  return previous;
}

std::int64_t elapsedMicroseconds(TimePoint a, TimePoint b) {
  if (b <= a) return 0;
  return std::chrono::duration_cast<std::chrono::microseconds>(b - a).count();
}

}  // namespace platform
