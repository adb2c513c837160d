#include "platform/dispatch_group.h"

#include "platform/dispatch.h"
#include "platform/spin_wait.h"

namespace platform {

namespace {
// Work that is about to finish is waited for without sleeping.
constexpr std::chrono::microseconds kWaitSpin{20};
}  // namespace

// The count moves without the lock except when it reaches zero: the last
// leave takes the count to zero under the lock, where it also takes the
// notifications and wakes the waiters. So a notification registered before
// the group emptied runs then, and one registered after work entered again
// waits for that work. A waiter tests the count under the lock before it
// sleeps, so no wake-up is lost; and a waiter that sees zero takes the lock
// before it returns, so the group outlives the leave that emptied it.
void DispatchGroup::enter() { count_.fetch_add(1, std::memory_order_relaxed); }

void DispatchGroup::leave() {
  long current = count_.load(std::memory_order_relaxed);
  while (current > 1)
    if (count_.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
      return;
  std::vector<Pending> ready;
  bool unbalanced = false;
  {
    std::lock_guard<std::mutex> g(mutex_);
    const long before = count_.fetch_sub(1, std::memory_order_acq_rel);
    if (before > 1) return;  // work entered meanwhile; its leave empties the group
    if (before == 1) {
      ready.swap(notifications_);
      // Under the lock: a woken waiter may destroy the group at once.
      if (waiters_ > 0) emptied_.notify_all();
    } else {
      count_.fetch_add(1, std::memory_order_relaxed);
      unbalanced = true;
    }
  }
  if (unbalanced) {
    reportProgrammingError("dispatch group left more often than entered");
    return;
  }
  for (auto& p : ready) p.queue->async(std::move(p.work));
}

void DispatchGroup::wait() {
  if (spinUntil([&] { return count_.load(std::memory_order_acquire) == 0; }, kWaitSpin)) {
    // The leave that emptied the group may still hold the lock.
    std::lock_guard<std::mutex> g(mutex_);
    return;
  }
  std::unique_lock<std::mutex> l(mutex_);
  ++waiters_;
  emptied_.wait(l, [&] { return count_.load(std::memory_order_acquire) == 0; });
  --waiters_;
}

bool DispatchGroup::waitUntil(TimePoint deadline) {
  std::unique_lock<std::mutex> l(mutex_);
  if (count_.load(std::memory_order_acquire) == 0) return true;
  ++waiters_;
  bool emptied =
      platform::waitUntil(emptied_, l, deadline, [&] { return count_.load(std::memory_order_acquire) == 0; });
  --waiters_;
  return emptied;
}

bool DispatchGroup::waitFor(Duration timeout) { return waitUntil(deadlineAfter(timeout)); }

void DispatchGroup::notify(std::shared_ptr<DispatchQueue> queue, Closure work) {
  if (!queue || !work) return;
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (count_.load(std::memory_order_acquire) != 0) {
      notifications_.push_back({std::move(queue), std::move(work)});
      return;
    }
  }
  queue->async(std::move(work));
}

}  // namespace platform
