#include "platform/semaphore.h"

namespace platform {

bool Semaphore::signal() {
  // Notified under the lock: a woken waiter may destroy the semaphore as
  // soon as it has it.
  std::lock_guard<std::mutex> g(mutex_);
  ++value_;
  bool woke = waiting_ > 0;
  if (woke) available_.notify_one();
  return woke;
}

void Semaphore::wait() {
  std::unique_lock<std::mutex> l(mutex_);
  ++waiting_;
  available_.wait(l, [&] { return value_ > 0; });
  --waiting_;
  --value_;
}

bool Semaphore::waitUntil(TimePoint deadline) {
  std::unique_lock<std::mutex> l(mutex_);
  if (value_ > 0) {
    --value_;
    return true;
  }
  ++waiting_;
  bool got = platform::waitUntil(available_, l, deadline, [&] { return value_ > 0; });
  --waiting_;
  if (got) --value_;
  return got;
}

bool Semaphore::waitFor(Duration timeout) { return waitUntil(deadlineAfter(timeout)); }

bool Semaphore::tryWait() {
  std::lock_guard<std::mutex> g(mutex_);
  if (value_ <= 0) return false;
  --value_;
  return true;
}

}  // namespace platform
