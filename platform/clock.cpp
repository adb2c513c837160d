/*
 * Supplies the real clock, a hand-moved one for tests, and the process-wide slot that holds the
 * clock in use. In the test clock, each change of time goes through moveTo(), which stores the new
 * time and then wakes sleepers and due waiters. Its mutex guards the flag, the count and the
 * waiter list, while the time itself is atomic.
 */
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

TimePoint TestClock::now() const { return now_.load(std::memory_order_acquire); }

void TestClock::sleepUntil(TimePoint deadline) {
  std::unique_lock<std::mutex> l(mutex_);
  if (autoAdvance_) {
    // A deadline already reached leaves the time alone, so a sleep never turns the clock back.
    if (deadline > now()) moveTo(deadline);
    return;
  }
  ++waiters_;
  changed_.wait(l, [&] { return now() >= deadline || autoAdvance_; });
  --waiters_;
  // The check matters with several sleepers: at 5 s with deadlines 7 s and 10 s, if the second
  // moves the clock to 10 s first, the first must not set it back to 7 s.
  if (now() < deadline) moveTo(deadline);  // auto-advance switched on while we slept
}

bool TestClock::waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, TimePoint deadline,
                          const std::function<bool()>& pred) {
  // Lives on this stack frame while conditions_ holds its address, so it has to be erased before
  // the return.
  const Waiter self{&cv, deadline};
  {
    std::lock_guard<std::mutex> g(mutex_);
    ++waiters_;
    conditions_.push_back(&self);
  }
  bool result = false;
  for (;;) {
    // Tested before the deadline, so a condition that holds just as time runs out still counts as
    // true.
    if (pred()) {
      result = true;
      break;
    }
    if (now() >= deadline) {
      result = false;
      break;
    }
    // The clock notifies cv once it reaches the deadline; the short real
    // slice only covers a notification that raced with this thread going to
    // sleep.
    cv.wait_for(lock, std::chrono::milliseconds(2));
  }
  {
    std::lock_guard<std::mutex> g(mutex_);
    --waiters_;
    conditions_.erase(std::find(conditions_.begin(), conditions_.end(), &self));
  }
  return result;
}

void TestClock::advance(Duration by) {
  std::lock_guard<std::mutex> g(mutex_);
  moveTo(now() + by);
}

void TestClock::setAutoAdvance(bool on) {
  std::lock_guard<std::mutex> g(mutex_);
  autoAdvance_ = on;
  // Wakes blocked sleepers although the time has not changed, so that they see the flag.
  notifyDue();
}

int TestClock::waiters() const {
  std::lock_guard<std::mutex> g(mutex_);
  return waiters_;
}

void TestClock::moveTo(TimePoint to) {
  now_.store(to, std::memory_order_release);
  notifyDue();
}

void TestClock::notifyDue() {
  // A waiter whose deadline is still ahead has nothing to look at: it sleeps
  // on, as it would on the real clock.
  changed_.notify_all();
  const TimePoint t = now();
  for (const Waiter* w : conditions_) {
    if (w->deadline <= t) w->condition->notify_all();
  }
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
// A bare copy of the installed pointer, so that clock() needs no lock; installed() does the
// owning.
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
  // Keeps the old clock alive until current() points to the new one.
  std::shared_ptr<Clock> previous = installed();
  installed() = c;
  current().store(c.get(), std::memory_order_release);
  return previous;
}

std::int64_t elapsedMicroseconds(TimePoint a, TimePoint b) {
  if (b <= a) return 0;
  // Rounds down: 1999 ns gives 1.
  return std::chrono::duration_cast<std::chrono::microseconds>(b - a).count();
}

}  // namespace platform
