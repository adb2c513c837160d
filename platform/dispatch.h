#pragma once
// Dispatch queues: the main queue, bound to the main run loop; the global
// concurrent queue, backed by an elastic pool of worker threads; and serial
// queues, which run their closures one at a time, in order, on the pool.

#include <memory>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/closure.h"
#include "platform/worker_pool.h"

namespace platform {

class DispatchGroup;

// True on the main thread: the process's initial thread unless another was
// designated with setMainThread (a headless process or a test that runs the
// main loop on a thread of its own).
bool isMainThread();
// Designates the main thread; returns the one it replaces.
std::thread::id setMainThread(std::thread::id id);
std::thread::id mainThreadId();

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
 public:
  enum class Kind { Main, Concurrent, Serial };

  virtual ~DispatchQueue() = default;
  DispatchQueue(const DispatchQueue&) = delete;
  DispatchQueue& operator=(const DispatchQueue&) = delete;

  // The queue of the main thread. Its closures run on the main run loop, in
  // posting order, one at a time and never re-entrantly.
  static std::shared_ptr<DispatchQueue> main();
  // The process-wide concurrent queue. A closure posted to it starts at once
  // on an idle worker, or on a new worker when none is idle, so closures that
  // block for long (or wait for one another) never starve it. (Only past
  // 1024 workers does work wait for one to come free.)
  static std::shared_ptr<DispatchQueue> global();
  // A new serial queue: its closures run one after the other in posting
  // order, each on some pool thread.
  static std::shared_ptr<DispatchQueue> createSerial(std::string label);

  // Queues work and returns at once.
  void async(Closure work);
  // Queues work inside a group: the group is entered now and left when the
  // work has run (or thrown).
  void async(const std::shared_ptr<DispatchGroup>& group, Closure work);
  // Runs work on the queue and waits for it. On the concurrent queue the work
  // runs on the calling thread. An exception from the work reaches the
  // caller. A sync onto the serial or main queue that the caller is running
  // on, or that a thread waiting in a sync for the caller is running on,
  // would deadlock: it is reported as a programming error, and release
  // builds run the work in place instead.
  void sync(const Closure& work);

  const std::string& label() const { return label_; }
  Kind kind() const { return kind_; }
  // True when the calling thread is running a closure of this queue (for the
  // main queue: when it is the main thread).
  bool isCurrent() const;

 protected:
  DispatchQueue(Kind kind, std::string label) : kind_(kind), label_(std::move(label)) {}
  virtual void enqueue(Closure work) = 0;
  // Queues the work and waits for it, guarded against a sync onto oneself;
  // the concurrent queue runs it in place instead.
  virtual void syncImpl(const Closure& work);

 private:
  Kind kind_;
  std::string label_;
};

}  // namespace platform
