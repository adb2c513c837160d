#include "platform/dispatch_group.h"

#include "platform/dispatch.h"
#include "platform/spin_wait.h"

namespace platform {

namespace {
// Work that is about to finish is waited for without sleeping.
constexpr std::chrono::microseconds kWaitSpin{20};
}  // namespace

void DispatchGroup::enter() {
  std::lock_guard<std::mutex> g(mutex_);
  count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void DispatchGroup::leave() {
  std::vector<Pending> ready;
  bool unbalanced = false;
  {
    std::lock_guard<std::mutex> g(mutex_);
    long count = count_.load(std::memory_order_relaxed);
    if (count == 0) {
      unbalanced = true;
    } else {
      count_.store(count - 1, std::memory_order_release);
      if (count == 1) {
        ready.swap(notifications_);
        // Under the lock: a woken waiter may destroy the group at once.
        if (waiters_ > 0) emptied_.notify_all();
      }
    }
  }
  if (unbalanced) {
    reportProgrammingError("dispatch group left more often than entered");
    return;
  }
  for (auto& p : ready) p.queue->async(std::move(p.work));
}

void DispatchGroup::wait() {
  if (spinUntil([&] { return count_.load(std::memory_order_acquire) == 0; }, kWaitSpin)) return;
  std::unique_lock<std::mutex> l(mutex_);
  ++waiters_;
  emptied_.wait(l, [&] { return count_.load(std::memory_order_relaxed) == 0; });
  --waiters_;
}

bool DispatchGroup::waitUntil(TimePoint deadline) {
  std::unique_lock<std::mutex> l(mutex_);
  if (count_.load(std::memory_order_relaxed) == 0) return true;
  ++waiters_;
  bool emptied =
      platform::waitUntil(emptied_, l, deadline, [&] { return count_.load(std::memory_order_relaxed) == 0; });
  --waiters_;
  return emptied;
}

bool DispatchGroup::waitFor(Duration timeout) { return waitUntil(deadlineAfter(timeout)); }

void DispatchGroup::notify(std::shared_ptr<DispatchQueue> queue, Closure work) {
  if (!queue || !work) return;
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (count_.load(std::memory_order_relaxed) != 0) {
      notifications_.push_back({std::move(queue), std::move(work)});
      return;
    }
  }
  queue->async(std::move(work));
}

}  // namespace platform
