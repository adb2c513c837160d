#pragma once
// The proximity manager's plain (not recursive) locks. They guard a few map
// look-ups at a time, taken by every advertisement on the global queue's
// threads at once, so a thread that finds one held spins briefly before it
// sleeps (an adaptive mutex) instead of paying a sleep and a wake-up each
// time.

#include <pthread.h>

namespace printer {

class ProximityLock {
 public:
  ProximityLock() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);
  }
  ~ProximityLock() { pthread_mutex_destroy(&mutex_); }
  ProximityLock(const ProximityLock&) = delete;
  ProximityLock& operator=(const ProximityLock&) = delete;

  void lock() { pthread_mutex_lock(&mutex_); }
  void unlock() { pthread_mutex_unlock(&mutex_); }
  bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }

 private:
  pthread_mutex_t mutex_;
};

}  // namespace printer
