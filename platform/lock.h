#pragma once
// Locks that threads take and release by hand: a plain lock and a recursive
// lock, each with try-lock and a lock with a deadline on the platform clock.
// Both meet the Lockable requirements (lock, unlock, try_lock), so
// std::lock_guard and std::unique_lock work with them.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/clock.h"

namespace platform {

class Lock {
 public:
  Lock() = default;
  explicit Lock(std::string name) : name_(std::move(name)) {}
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  void lock();
  // Unlocking a lock that is not held is a programming error; release
  // builds ignore it.
  void unlock();
  bool tryLock();
  bool try_lock() { return tryLock(); }
  // Waits for the lock until the deadline; true when it was taken.
  bool lockBefore(TimePoint deadline);

  const std::string& name() const { return name_; }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::string name_;
};

// A lock that the thread holding it may take again; it is free once every
// lock has been matched by an unlock.
class RecursiveLock {
 public:
  RecursiveLock() = default;
  explicit RecursiveLock(std::string name) : name_(std::move(name)) {}
  RecursiveLock(const RecursiveLock&) = delete;
  RecursiveLock& operator=(const RecursiveLock&) = delete;

  void lock();
  // An unlock by a thread that does not hold the lock is a programming
  // error; release builds ignore it.
  void unlock();
  bool tryLock();
  bool try_lock() { return tryLock(); }
  bool lockBefore(TimePoint deadline);
  // True when the calling thread holds the lock.
  bool isHeldByCurrentThread();

  const std::string& name() const { return name_; }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::thread::id owner_;
  long depth_ = 0;
  std::string name_;
};

}  // namespace platform
