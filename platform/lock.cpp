/*
 * Keeps ownership as plain data, a flag for Lock and an owner with a depth for RecursiveLock,
 * under a mutex that is held only while that data is read or changed. A caller that finds the lock
 * taken sleeps on released_ until its predicate sees the lock free. The final unlock clears the
 * data and wakes one waiter, which may still lose to a thread that arrives first.
 */
#include "platform/lock.h"

#include "platform/closure.h"

namespace platform {

void Lock::lock() {
  std::unique_lock<std::mutex> l(mutex_);
  released_.wait(l, [&] { return !held_; });
  held_ = true;
}

void Lock::unlock() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (held_) {
      held_ = false;
      released_.notify_one();
      return;
    }
  }
  // Reached only after the scope above has closed, so mutex_ is free while the report runs.
  reportProgrammingError("unlock of a lock that is not held" + (name_.empty() ? std::string() : " (" + name_ + ")"));
}

bool Lock::tryLock() {
  std::lock_guard<std::mutex> g(mutex_);
  if (held_) return false;
  held_ = true;
  return true;
}

bool Lock::lockBefore(TimePoint deadline) {
  std::unique_lock<std::mutex> l(mutex_);
  // A free lock is taken without looking at the deadline, even one already past.
  if (!held_ || platform::waitUntil(released_, l, deadline, [&] { return !held_; })) {
    held_ = true;
    return true;
  }
  return false;
}

void RecursiveLock::lock() {
  auto self = std::this_thread::get_id();
  std::unique_lock<std::mutex> l(mutex_);
  if (depth_ > 0 && owner_ == self) {
    ++depth_;
    return;
  }
  released_.wait(l, [&] { return depth_ == 0; });
  owner_ = self;
  depth_ = 1;
}

void RecursiveLock::unlock() {
  auto self = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (depth_ > 0 && owner_ == self) {
      // After three locks the depth goes 3, 2, 1, 0, and only the last step frees the lock.
      if (--depth_ == 0) {
        owner_ = std::thread::id();
        released_.notify_one();
      }
      return;
    }
  }
  reportProgrammingError("unlock of a recursive lock by a thread that does not hold it" +
                         (name_.empty() ? std::string() : " (" + name_ + ")"));
}

bool RecursiveLock::tryLock() {
  auto self = std::this_thread::get_id();
  std::lock_guard<std::mutex> g(mutex_);
  if (depth_ == 0) {
    owner_ = self;
    depth_ = 1;
    return true;
  }
  if (owner_ == self) {
    ++depth_;
    return true;
  }
  return false;
}

bool RecursiveLock::lockBefore(TimePoint deadline) {
  auto self = std::this_thread::get_id();
  std::unique_lock<std::mutex> l(mutex_);
  if (depth_ > 0 && owner_ == self) {
    ++depth_;
    return true;
  }
  if (depth_ == 0 || platform::waitUntil(released_, l, deadline, [&] { return depth_ == 0; })) {
    owner_ = self;
    depth_ = 1;
    return true;
  }
  return false;
}

bool RecursiveLock::isHeldByCurrentThread() {
  std::lock_guard<std::mutex> g(mutex_);
  return depth_ > 0 && owner_ == std::this_thread::get_id();
}

}  // namespace platform
