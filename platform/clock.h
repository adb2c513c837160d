#pragma once
// The process clock. Every wait and time-out in the system goes through it,
// so that a test can install a TestClock and move time by hand.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time.
  virtual TimePoint now() const = 0;
  // Blocks the calling thread until the clock reaches the deadline.
  virtual void sleepUntil(TimePoint deadline) = 0;
  // Waits on cv (lock held on entry and exit) until pred() holds or the
  // deadline passes. Returns the final value of pred().
  virtual bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, TimePoint deadline,
                         const std::function<bool()>& pred) = 0;
};

// The real monotonic clock.
class SystemClock final : public Clock {
 public:
  TimePoint now() const override;
  void sleepUntil(TimePoint deadline) override;
  bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, TimePoint deadline,
                 const std::function<bool()>& pred) override;
};

// A clock that only moves when a test says so. Waiters whose deadline the
// clock passes wake up; the others sleep on, as they would on the real
// clock. With auto-advance on, a sleep moves the clock to its own deadline
// at once instead of blocking (for code that polls with pauses). Reading the
// time takes no lock.
class TestClock final : public Clock {
 public:
  TestClock();
  TimePoint now() const override;
  void sleepUntil(TimePoint deadline) override;
  bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, TimePoint deadline,
                 const std::function<bool()>& pred) override;

  void advance(Duration by);
  void setAutoAdvance(bool on);
  // Number of threads blocked in sleepUntil or waitUntil right now.
  int waiters() const;

 private:
  // A thread inside waitUntil: the condition it waits on and until when.
  struct Waiter {
    std::condition_variable* condition;
    TimePoint deadline;
  };
  // With mutex_ held: moves the time, and wakes the sleepers and the
  // waiters whose deadline has come.
  void moveTo(TimePoint to);
  void notifyDue();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  // Written under mutex_, read without it.
  std::atomic<TimePoint> now_;
  bool autoAdvance_ = false;
  int waiters_ = 0;
  std::vector<const Waiter*> conditions_;
};

// The clock in use: the system clock unless a test installed another.
Clock& clock();
// The clock in use, held: a wait keeps the clock it waits on alive even when
// a test puts another in place meanwhile.
std::shared_ptr<Clock> currentClock();
// Installs a clock for the whole process (null restores the system clock).
// Returns the one it replaces.
std::shared_ptr<Clock> setClock(std::shared_ptr<Clock> c);

// Installs a clock for the life of a scope.
class ScopedClock {
 public:
  explicit ScopedClock(std::shared_ptr<Clock> c) : previous_(setClock(std::move(c))) {}
  ~ScopedClock() { setClock(previous_); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  std::shared_ptr<Clock> previous_;
};

inline TimePoint now() { return clock().now(); }
// now() + d, saturating at TimePoint::max() (a time-out of "forever").
inline TimePoint deadlineAfter(Duration d) {
  TimePoint t = now();
  if (d <= Duration::zero()) return t;
  if (d >= TimePoint::max() - t) return TimePoint::max();
  return t + d;
}
inline void sleepUntil(TimePoint deadline) { currentClock()->sleepUntil(deadline); }
inline void sleepFor(Duration d) { currentClock()->sleepUntil(deadlineAfter(d)); }
// Waits on cv until pred() or the deadline; see Clock::waitUntil.
inline bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, TimePoint deadline,
                      const std::function<bool()>& pred) {
  return currentClock()->waitUntil(cv, lock, deadline, pred);
}
inline bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration d,
                    const std::function<bool()>& pred) {
  return currentClock()->waitUntil(cv, lock, deadlineAfter(d), pred);
}

// Microseconds between two points (b - a), saturating at 0 when b < a.
std::int64_t elapsedMicroseconds(TimePoint a, TimePoint b);

}  // namespace platform
