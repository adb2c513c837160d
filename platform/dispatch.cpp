#include "platform/dispatch.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "platform/dispatch_group.h"
#include "platform/run_loop.h"
#include "platform/worker_pool.h"

namespace platform {

// ---------------------------------------------------------------------------
// The main thread.

namespace {
// Initialised during static initialisation, which runs on the initial thread.
std::atomic<std::thread::id> gMainThread{std::this_thread::get_id()};
}  // namespace

bool isMainThread() { return gMainThread.load(std::memory_order_acquire) == std::this_thread::get_id(); }

std::thread::id setMainThread(std::thread::id id) { return gMainThread.exchange(id, std::memory_order_acq_rel); }

std::thread::id mainThreadId() { return gMainThread.load(std::memory_order_acquire); }

// ---------------------------------------------------------------------------
// The queue a thread is running a closure of.

namespace {

// The queues a thread is inside of, innermost first. A closure run for a
// sync continues the chain of the thread that waits for it, so a cycle of
// syncs across threads is seen as well as a sync onto the queue one is on.
struct QueueFrame {
  const DispatchQueue* queue;
  const QueueFrame* previous;
};
thread_local const QueueFrame* tFrame = nullptr;

class CurrentQueueScope {
 public:
  explicit CurrentQueueScope(const DispatchQueue* q) : CurrentQueueScope(q, tFrame) {}
  CurrentQueueScope(const DispatchQueue* q, const QueueFrame* outer) : frame_{q, outer}, saved_(tFrame) {
    tFrame = &frame_;
  }
  ~CurrentQueueScope() { tFrame = saved_; }
  CurrentQueueScope(const CurrentQueueScope&) = delete;
  CurrentQueueScope& operator=(const CurrentQueueScope&) = delete;

 private:
  QueueFrame frame_;
  const QueueFrame* saved_;
};

const DispatchQueue* currentQueue() { return tFrame ? tFrame->queue : nullptr; }

// True when the calling thread, or a thread waiting in a sync for it, is
// inside a closure of q.
bool insideQueue(const DispatchQueue* q) {
  for (const QueueFrame* f = tFrame; f; f = f->previous)
    if (f->queue == q) return true;
  return false;
}

// Waits on the calling thread until a closure sent to another queue has run
// (or was dropped unrun), and passes its exception on.
struct SyncState {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::exception_ptr error;

  void finish(std::exception_ptr e) {
    std::lock_guard<std::mutex> g(mutex);
    error = std::move(e);
    finished = true;
    done.notify_all();
  }
  void waitAndRethrow() {
    std::unique_lock<std::mutex> l(mutex);
    done.wait(l, [&] { return finished; });
    if (error) std::rethrow_exception(error);
  }
};

// Marks the sync finished when the closure that carries it is destroyed, so
// a queue that drops the closure unrun cannot leave the caller waiting.
struct SyncTicket {
  std::shared_ptr<SyncState> state;
  std::exception_ptr error;
  // Stands for the main thread when the waiting caller is the main thread.
  QueueFrame mainFrame{nullptr, nullptr};
  ~SyncTicket() { state->finish(error); }
};

Closure makeSyncClosure(const DispatchQueue* queue, const Closure& work, const std::shared_ptr<SyncState>& state) {
  auto ticket = std::make_shared<SyncTicket>();
  ticket->state = state;
  // The waiting caller's frames stay alive until the ticket is done.
  const QueueFrame* callerFrames = tFrame;
  if (isMainThread()) {
    ticket->mainFrame = {DispatchQueue::main().get(), tFrame};
    callerFrames = &ticket->mainFrame;
  }
  return [queue, &work, ticket, callerFrames] {
    CurrentQueueScope scope(queue, callerFrames);
    try {
      work();
    } catch (...) {
      ticket->error = std::current_exception();
    }
  };
}

class ConcurrentQueue final : public DispatchQueue {
 public:
  ConcurrentQueue() : DispatchQueue(Kind::Concurrent, "global") {}

 protected:
  void enqueue(Closure work) override {
    detail::submitToWorkerPool([this, w = std::move(work)] {
      CurrentQueueScope scope(this);
      invokeGuarded(label(), w);
    });
  }
  void syncImpl(const Closure& work) override {
    CurrentQueueScope scope(this);
    work();
  }
};

class SerialQueue final : public DispatchQueue {
 public:
  explicit SerialQueue(std::string label) : DispatchQueue(Kind::Serial, std::move(label)) {}

 protected:
  void enqueue(Closure work) override {
    std::unique_lock<std::mutex> l(mutex_);
    items_.push_back(std::move(work));
    if (scheduled_) return;
    scheduled_ = true;
    l.unlock();
    auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
    detail::submitToWorkerPool([self] { self->drain(); });
  }

 private:
  void drain() {
    CurrentQueueScope scope(this);
    std::unique_lock<std::mutex> l(mutex_);
    while (!items_.empty()) {
      Closure work = std::move(items_.front());
      items_.pop_front();
      l.unlock();
      invokeGuarded(label(), work);
      work = nullptr;
      l.lock();
    }
    scheduled_ = false;
  }

  std::mutex mutex_;
  std::deque<Closure> items_;
  bool scheduled_ = false;
};

}  // namespace

// The main queue lives on the main run loop.
class MainQueue final : public DispatchQueue {
 public:
  MainQueue() : DispatchQueue(Kind::Main, "main") {}

 protected:
  void enqueue(Closure work) override { RunLoop::main()->enqueueMain(std::move(work)); }
};

namespace detail {
// Used by the run loop to mark main-queue closures as running on the main
// queue.
const DispatchQueue* mainQueuePointer() {
  // The main queue lives to the end of the process; its pointer is taken
  // once, so that running a closure touches no count that posting threads
  // change.
  static const DispatchQueue* const queue = DispatchQueue::main().get();
  return queue;
}
void runAsMainQueue(std::string_view context, const Closure& work) {
  CurrentQueueScope scope(mainQueuePointer());
  invokeGuarded(context, work);
}
}  // namespace detail

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
  static std::shared_ptr<DispatchQueue>* q = new std::shared_ptr<DispatchQueue>(std::make_shared<MainQueue>());
  return *q;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global() {
  static std::shared_ptr<DispatchQueue>* q = new std::shared_ptr<DispatchQueue>(std::make_shared<ConcurrentQueue>());
  return *q;
}

std::shared_ptr<DispatchQueue> DispatchQueue::createSerial(std::string label) {
  return std::make_shared<SerialQueue>(std::move(label));
}

void DispatchQueue::async(Closure work) {
  if (!work) return;
  enqueue(std::move(work));
}

void DispatchQueue::async(const std::shared_ptr<DispatchGroup>& group, Closure work) {
  if (!group) {
    async(std::move(work));
    return;
  }
  group->enter();
  // The guard leaves the group when the closure is destroyed, after it ran
  // or thrown, or unrun.
  struct Leaver {
    std::shared_ptr<DispatchGroup> group;
    ~Leaver() {
      if (group) group->leave();
    }
  };
  auto leaver = std::make_shared<Leaver>();
  leaver->group = group;
  enqueue([leaver, w = std::move(work)]() mutable {
    if (w) w();
    w = nullptr;
    // A closure of the concurrent queue ends here, so its worker is free
    // before the waiter that the leave wakes posts its next closure. (A
    // serial queue's worker may still have closures of its queue to run.)
    if (currentQueue() && currentQueue()->kind() == Kind::Concurrent) detail::markCurrentWorkerFree();
    std::exchange(leaver->group, nullptr)->leave();
  });
}

void DispatchQueue::sync(const Closure& work) {
  if (!work) return;
  syncImpl(work);
}

// The one guard against a sync onto oneself: a caller that is running on
// this queue, or that a thread waiting in a sync for it is (or, for the
// main queue, the main thread), would wait for itself.
void DispatchQueue::syncImpl(const Closure& work) {
  if (insideQueue(this) || (kind_ == Kind::Main && isMainThread())) {
    reportProgrammingError(kind_ == Kind::Main
                               ? std::string("sync onto the main queue from the main thread or from inside it (deadlock)")
                               : "sync onto the serial queue \"" + label() + "\" from inside it (deadlock)");
    CurrentQueueScope scope(this);
    work();
    return;
  }
  auto state = std::make_shared<SyncState>();
  enqueue(makeSyncClosure(this, work, state));
  state->waitAndRethrow();
}

bool DispatchQueue::isCurrent() const {
  if (kind_ == Kind::Main) return isMainThread();
  return currentQueue() == this;
}

}  // namespace platform
