#pragma once
// A counting semaphore with time-outs measured on the platform clock.

#include <condition_variable>
#include <mutex>

#include "platform/clock.h"

namespace platform {

class Semaphore {
 public:
  explicit Semaphore(long value = 0) : value_(value) {}
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Raises the count, waking one waiter if any; true when a waiter was woken.
  bool signal();
  // Takes one from the count, waiting as long as it is zero.
  void wait();
  // As wait(), giving up at the deadline or after the time-out; true when
  // the semaphore was obtained.
  bool waitUntil(TimePoint deadline);
  bool waitFor(Duration timeout);
  // Takes one without waiting; true when the count was above zero.
  bool tryWait();

 private:
  std::mutex mutex_;
  std::condition_variable available_;
  long value_;
  long waiting_ = 0;
};

}  // namespace platform
