#pragma once
// The process-wide token that serialises the port registry: opening and
// tearing down ports, and the set of Bluetooth port names that are open.
// There is exactly one; it cannot be made, copied or moved elsewhere. It is
// recursive, so a thread that holds it may open or release ports inside.

#include "platform/lock.h"

namespace printer {

class Lock {
 public:
  static Lock& sharedManager();

  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  Lock(Lock&&) = delete;
  Lock& operator=(Lock&&) = delete;

  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  bool try_lock() { return mutex_.tryLock(); }
  bool isHeldByCurrentThread() { return mutex_.isHeldByCurrentThread(); }

 private:
  Lock() : mutex_("port registry") {}
  ~Lock() = default;

  platform::RecursiveLock mutex_;
};

}  // namespace printer
