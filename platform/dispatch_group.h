#pragma once
// A dispatch group: a count of outstanding work that others can wait for.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/closure.h"

namespace platform {

class DispatchQueue;

// Shared between the threads that enter, leave and wait: hold it in a
// shared_ptr (DispatchQueue::async with a group keeps it alive).
class DispatchGroup {
 public:
  DispatchGroup() = default;
  DispatchGroup(const DispatchGroup&) = delete;
  DispatchGroup& operator=(const DispatchGroup&) = delete;

  void enter();
  // A leave without a matching enter is a programming error; release builds
  // ignore it.
  void leave();
  // Waits until every entered piece of work has left.
  void wait();
  // Waits at most until the deadline or for the time-out; true when the
  // group emptied, false when the time ran out first.
  bool waitUntil(TimePoint deadline);
  bool waitFor(Duration timeout);
  // Queues work on queue once the group is empty (at once when it is empty
  // now).
  void notify(std::shared_ptr<DispatchQueue> queue, Closure work);

 private:
  struct Pending {
    std::shared_ptr<DispatchQueue> queue;
    Closure work;
  };
  std::mutex mutex_;
  std::condition_variable emptied_;
  // Changed under mutex_; read without it by the short spin of a wait.
  std::atomic<long> count_{0};
  int waiters_ = 0;
  std::vector<Pending> notifications_;
};

}  // namespace platform
