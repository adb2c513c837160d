#include "platform/dispatch_group.h"

#include "platform/dispatch.h"

namespace platform {

void DispatchGroup::enter() {
  std::lock_guard<std::mutex> g(mutex_);
  ++count_;
}

void DispatchGroup::leave() {
  std::vector<Pending> ready;
  bool unbalanced = false;
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (count_ == 0) {
      unbalanced = true;
    } else if (--count_ == 0) {
      ready.swap(notifications_);
      emptied_.notify_all();
    }
  }
  if (unbalanced) {
    reportProgrammingError("dispatch group left more often than entered");
    return;
  }
  for (auto& p : ready) p.queue->async(std::move(p.work));
}

void DispatchGroup::wait() {
  std::unique_lock<std::mutex> l(mutex_);
  emptied_.wait(l, [&] { return count_ == 0; });
}

bool DispatchGroup::waitUntil(TimePoint deadline) {
  std::unique_lock<std::mutex> l(mutex_);
  if (count_ == 0) return true;
  return platform::waitUntil(emptied_, l, deadline, [&] { return count_ == 0; });
}

bool DispatchGroup::waitFor(Duration timeout) {
  std::unique_lock<std::mutex> l(mutex_);
  if (count_ == 0) return true;
  return platform::waitUntil(emptied_, l, deadlineAfter(timeout), [&] { return count_ == 0; });
}

void DispatchGroup::notify(std::shared_ptr<DispatchQueue> queue, Closure work) {
  if (!queue || !work) return;
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (count_ != 0) {
      notifications_.push_back({std::move(queue), std::move(work)});
      return;
    }
  }
  queue->async(std::move(work));
}

}  // namespace platform
