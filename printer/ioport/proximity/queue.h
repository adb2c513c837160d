#pragma once
// A bounded first-in first-out list: once it holds maxCount elements, each
// new one pushes the oldest out. A queue of capacity 0 accepts nothing. Every
// operation holds the queue's own lock for its whole duration; iteration
// runs over a snapshot, oldest first.
//
// The elements sit in one ring that grows with them up to the capacity, so
// a full queue takes a new element without allocating.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace printer {

template <typename T>
class Queue {
 public:
  // The elements as withElements shows them: index 0 is the oldest.
  class View {
   public:
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const T& operator[](std::size_t i) const { return items_[(head_ + i) % items_.size()]; }
    const T& back() const { return (*this)[items_.size() - 1]; }

   private:
    friend class Queue;
    View(const std::vector<T>& items, std::size_t head) : items_(items), head_(head) {}
    const std::vector<T>& items_;
    const std::size_t head_;
  };

  // A queue of capacity 0 (it stays empty whatever is enqueued).
  Queue() = default;
  explicit Queue(std::uint64_t size) : maxCount_(size) {}
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  // A new queue of capacity 0 (the class-level queue; the name queue is the
  // element list's).
  static std::shared_ptr<Queue> newQueue() { return std::make_shared<Queue>(); }
  // Nothing for size 0.
  static std::shared_ptr<Queue> queueWithSize(std::uint64_t size) {
    if (size == 0) return nullptr;
    return std::make_shared<Queue>(size);
  }

  std::uint64_t maxCount() const { return maxCount_; }
  std::uint64_t count() const {
    std::lock_guard<std::mutex> g(mutex_);
    return items_.size();
  }
  // The elements, oldest first.
  std::vector<T> queue() const {
    std::lock_guard<std::mutex> g(mutex_);
    const View v = view();
    std::vector<T> out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) out.push_back(v[i]);
    return out;
  }

  // Calls read with a View of the elements under the lock and gives what it
  // returns: a look without a copy.
  template <typename Read>
  auto withElements(Read read) const {
    std::lock_guard<std::mutex> g(mutex_);
    return read(view());
  }

  void enqueue(T object) {
    std::lock_guard<std::mutex> g(mutex_);
    push(std::move(object));
  }
  // Enqueues the object decide makes of the elements as they are, and gives
  // it: one step under the lock.
  template <typename Decide>
  T enqueueDecided(Decide decide) {
    std::lock_guard<std::mutex> g(mutex_);
    T object = decide(view());
    push(object);
    return object;
  }
  // Enqueues the object, then calls read with the elements: one step under
  // the lock.
  template <typename Read>
  auto enqueueAndRead(T object, Read read) {
    std::lock_guard<std::mutex> g(mutex_);
    push(std::move(object));
    return read(view());
  }
  // The oldest element, taken out; nothing when empty.
  std::optional<T> dequeue() {
    std::lock_guard<std::mutex> g(mutex_);
    if (items_.empty()) return std::nullopt;
    T first = std::move(items_[head_]);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(head_));
    if (head_ >= items_.size()) head_ = 0;
    return first;
  }
  // Index 0 is the oldest; nothing past the end.
  std::optional<T> objectAtIndexedSubscript(std::size_t index) const {
    std::lock_guard<std::mutex> g(mutex_);
    if (index >= items_.size()) return std::nullopt;
    return view()[index];
  }
  std::optional<T> operator[](std::size_t index) const { return objectAtIndexedSubscript(index); }
  std::optional<T> lastObject() const {
    std::lock_guard<std::mutex> g(mutex_);
    if (items_.empty()) return std::nullopt;
    return view().back();
  }
  // The element list as a list describes itself: "(\n    a,\n    b\n)".
  std::string description() const {
    std::ostringstream out;
    out << "(";
    const std::vector<T> items = queue();
    for (std::size_t i = 0; i < items.size(); ++i) out << (i == 0 ? "\n    " : ",\n    ") << items[i];
    out << (items.empty() ? ")" : "\n)");
    return out.str();
  }

  // Iteration over a snapshot taken at begin().
  class const_iterator {
   public:
    const_iterator() = default;
    const T& operator*() const { return (*items_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const const_iterator& other) const {
      return atEnd() == other.atEnd() && (atEnd() || index_ == other.index_);
    }

   private:
    friend class Queue;
    const_iterator(std::shared_ptr<const std::vector<T>> items, std::size_t index)
        : items_(std::move(items)), index_(index) {}
    bool atEnd() const { return !items_ || index_ >= items_->size(); }
    std::shared_ptr<const std::vector<T>> items_;
    std::size_t index_ = 0;
  };
  const_iterator begin() const { return const_iterator(std::make_shared<const std::vector<T>>(queue()), 0); }
  const_iterator end() const { return const_iterator(); }

 private:
  View view() const { return View(items_, head_); }
  void push(T object) {
    if (maxCount_ == 0) return;
    if (items_.size() < maxCount_) {
      if (head_ == 0) {
        items_.push_back(std::move(object));
      } else {
        // A dequeue left the ring turned: the newest goes just before the
        // oldest.
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(head_), std::move(object));
        ++head_;
      }
      return;
    }
    items_[head_] = std::move(object);
    head_ = (head_ + 1) % items_.size();
  }

  const std::uint64_t maxCount_ = 0;
  mutable std::mutex mutex_;
  std::vector<T> items_;
  std::size_t head_ = 0;  // where the oldest element is
};

}  // namespace printer
