#pragma once
// The notification centre: observers register for a notification name (and
// optionally a sender); a post delivers the notification synchronously, on
// the posting thread, to every matching observer in the order they were
// added. Observers are called outside the centre's lock, so they may post,
// add and remove observers themselves.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class DispatchQueue;

struct Notification {
  std::string name;
  // The sender, compared by address only; null when there is none.
  const void* object = nullptr;
  std::map<std::string, std::any> userInfo;

  // The userInfo value under key when it holds a T, else null.
  template <typename T>
  const T* info(const std::string& key) const {
    auto it = userInfo.find(key);
    return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
  }
};

// Identifies one observer; 0 is no observer.
using ObserverToken = std::uint64_t;

class NotificationCenter {
 public:
  using Observer = std::function<void(const Notification&)>;

  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  static NotificationCenter& defaultCenter();

  // Calls observer for each posted notification with this name (every name
  // when empty) from this sender (any sender when null).
  ObserverToken addObserver(std::string name, const void* object, Observer observer);
  // As above, but the observer runs asynchronously on queue with its own
  // copy of the notification.
  ObserverToken addObserver(std::string name, const void* object, std::shared_ptr<DispatchQueue> queue,
                            Observer observer);
  // After this returns the observer is never called again, and no call of it
  // is still running on another thread (a call on the calling thread itself,
  // when an observer removes itself, is left to finish). So whatever the
  // observer uses may be destroyed right after. Do not remove an observer
  // while holding a lock that the observer takes. Unknown tokens are ignored.
  void removeObserver(ObserverToken token);

  void post(const Notification& notification);
  void post(std::string name, const void* object = nullptr, std::map<std::string, std::any> userInfo = {});

 private:
  struct Entry;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Entry>> entries_;
  ObserverToken nextToken_ = 1;
};

// Removes its observer when it goes out of scope.
class ScopedObserver {
 public:
  ScopedObserver() = default;
  ScopedObserver(NotificationCenter& center, ObserverToken token) : center_(&center), token_(token) {}
  ~ScopedObserver() { reset(); }
  ScopedObserver(ScopedObserver&& other) noexcept : center_(other.center_), token_(other.token_) {
    other.token_ = 0;
  }
  ScopedObserver& operator=(ScopedObserver&& other) noexcept {
    if (this != &other) {
      reset();
      center_ = other.center_;
      token_ = other.token_;
      other.token_ = 0;
    }
    return *this;
  }
  void reset() {
    if (center_ && token_) center_->removeObserver(token_);
    token_ = 0;
  }
  ObserverToken token() const { return token_; }

 private:
  NotificationCenter* center_ = nullptr;
  ObserverToken token_ = 0;
};

}  // namespace platform
