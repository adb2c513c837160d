#include "platform/notification_center.h"

#include <algorithm>
#include <condition_variable>

#include "platform/closure.h"
#include "platform/dispatch.h"

namespace platform {

// One observer. Calls in progress are counted per thread so that removal
// can wait for the calls on other threads and not for its own.
struct NotificationCenter::Entry {
  ObserverToken token = 0;
  std::string name;
  const void* object = nullptr;
  std::shared_ptr<DispatchQueue> queue;
  Observer observer;

  std::mutex mutex;
  std::condition_variable idle;
  bool removed = false;
  std::vector<std::thread::id> callers;  // one element per call in progress

  bool matches(const Notification& n) const {
    return (name.empty() || name == n.name) && (object == nullptr || object == n.object);
  }
};

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter* center = new NotificationCenter;
  return *center;
}

ObserverToken NotificationCenter::addObserver(std::string name, const void* object, Observer observer) {
  return addObserver(std::move(name), object, nullptr, std::move(observer));
}

ObserverToken NotificationCenter::addObserver(std::string name, const void* object,
                                              std::shared_ptr<DispatchQueue> queue, Observer observer) {
  if (!observer) return 0;
  auto entry = std::make_shared<Entry>();
  entry->name = std::move(name);
  entry->object = object;
  entry->queue = std::move(queue);
  entry->observer = std::move(observer);
  std::lock_guard<std::mutex> g(mutex_);
  entry->token = nextToken_++;
  entries_.push_back(entry);
  return entry->token;
}

void NotificationCenter::removeObserver(ObserverToken token) {
  if (token == 0) return;
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e->token == token; });
    if (it == entries_.end()) return;
    entry = *it;
    entries_.erase(it);
  }
  Observer released;
  {
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> l(entry->mutex);
    entry->removed = true;
    entry->idle.wait(l, [&] {
      return std::all_of(entry->callers.begin(), entry->callers.end(), [&](auto id) { return id == self; });
    });
    // A call on this very thread is still running and holds its own copy.
    if (entry->callers.empty()) released = std::move(entry->observer);
  }
}

namespace {

// Calls the observer of e unless it has been removed, counted as a call in
// progress on this thread for the whole call.
template <typename Entry>
void deliver(const std::shared_ptr<Entry>& e, const Notification& notification) {
  const auto self = std::this_thread::get_id();
  NotificationCenter::Observer observer;
  {
    std::lock_guard<std::mutex> g(e->mutex);
    if (e->removed) return;
    observer = e->observer;
    e->callers.push_back(self);
  }
  invokeGuarded("notification observer", [&] { observer(notification); });
  observer = nullptr;
  {
    std::lock_guard<std::mutex> g(e->mutex);
    e->callers.erase(std::find(e->callers.begin(), e->callers.end(), self));
  }
  e->idle.notify_all();
}

}  // namespace

void NotificationCenter::post(const Notification& notification) {
  std::vector<std::shared_ptr<Entry>> matching;
  {
    std::lock_guard<std::mutex> g(mutex_);
    for (const auto& e : entries_)
      if (e->matches(notification)) matching.push_back(e);
  }
  for (const auto& e : matching) {
    if (e->queue)
      e->queue->async([e, n = notification] { deliver(e, n); });
    else
      deliver(e, notification);
  }
}

void NotificationCenter::post(std::string name, const void* object, std::map<std::string, std::any> userInfo) {
  Notification n;
  n.name = std::move(name);
  n.object = object;
  n.userInfo = std::move(userInfo);
  post(n);
}

}  // namespace platform
