#pragma once
// A shared pointer that threads load, store and exchange atomically: each
// load gives the caller a reference of its own. (libstdc++'s
// std::atomic<std::shared_ptr> locks with a bit that ThreadSanitizer cannot
// follow; this one holds a plain mutex for the instant of the copy.)

#include <memory>
#include <mutex>
#include <utility>

namespace platform {

template <typename T>
class AtomicShared {
 public:
  AtomicShared() = default;
  AtomicShared(const AtomicShared&) = delete;
  AtomicShared& operator=(const AtomicShared&) = delete;

  std::shared_ptr<T> load() const {
    std::lock_guard<std::mutex> g(mutex_);
    return value_;
  }
  void store(std::shared_ptr<T> value) { exchange(std::move(value)); }
  // The old value is dropped by the caller, outside the lock.
  std::shared_ptr<T> exchange(std::shared_ptr<T> value) {
    std::lock_guard<std::mutex> g(mutex_);
    std::swap(value, value_);
    return value;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<T> value_;
};

}  // namespace platform
