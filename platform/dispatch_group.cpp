#include "platform/dispatch_group.h"

#include "platform/dispatch.h"
#include "platform/spin_wait.h"

namespace platform {

namespace {
// Work that is about to finish is waited for without sleeping.
constexpr std::chrono::microseconds kWaitSpin{20};
}  // namespace

// The count moves without the lock; the lock is taken only when it reaches
// zero, to wake waiters and run notifications. A waiter tests the count under
// the lock before it sleeps, and the last leave takes the lock before it
// notifies, so no wake-up is lost.
void DispatchGroup::enter() { count_.fetch_add(1, std::memory_order_relaxed); }

void DispatchGroup::leave() {
  long before = count_.fetch_sub(1, std::memory_order_acq_rel);
  if (before <= 0) {
    count_.fetch_add(1, std::memory_order_relaxed);
    reportProgrammingError("dispatch group left more often than entered");
    return;
  }
  if (before != 1) return;
  std::vector<Pending> ready;
  {
    std::lock_guard<std::mutex> g(mutex_);
    // Work that entered since the count reached zero owns the notifications
    // registered meanwhile; the leave that ends it runs them.
    if (count_.load(std::memory_order_acquire) == 0) ready.swap(notifications_);
    // Under the lock: a woken waiter may destroy the group at once.
    if (waiters_ > 0) emptied_.notify_all();
  }
  for (auto& p : ready) p.queue->async(std::move(p.work));
}

void DispatchGroup::wait() {
  if (spinUntil([&] { return count_.load(std::memory_order_acquire) == 0; }, kWaitSpin)) return;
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
