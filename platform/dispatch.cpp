#include "platform/dispatch.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "platform/dispatch_group.h"
#include "platform/log.h"
#include "platform/run_loop.h"
#include "platform/spin_wait.h"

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

// ---------------------------------------------------------------------------
// The elastic worker pool. A submitted closure goes to a sleeping worker when
// there are at least as many sleeping workers as queued closures, otherwise
// a new worker is started for it. So a closure never waits behind closures
// that block, and nested waits cannot starve the pool. Workers that stay
// idle for the idle time-out retire.

constexpr std::chrono::microseconds kWorkerSpin{50};
// A bound on threads that only runaway posting of blocking work reaches.
constexpr std::size_t kMaxWorkers = 1024;

thread_local bool tPoolWorker = false;
thread_local bool tMarkedFree = false;

class WorkerPool {
 public:
  static WorkerPool& instance() {
    // Never destroyed: detached workers may still use it while the process
    // exits.
    static WorkerPool* pool = new WorkerPool;
    return *pool;
  }

  void submit(Closure work) {
    std::unique_lock<std::mutex> l(mutex_);
    queue_.push_back(std::move(work));
    queued_.store(queue_.size(), std::memory_order_release);
    if (idle_ >= queue_.size() || workers_ >= kMaxWorkers) {
      // Beyond the limit the work waits for a worker to come free.
      l.unlock();
      available_.notify_one();
      return;
    }
    ++workers_;
    l.unlock();
    try {
      std::thread(&WorkerPool::workerMain, this).detach();
    } catch (const std::system_error&) {
      l.lock();
      --workers_;
      bool none = workers_ == 0;
      l.unlock();
      // The closure stays queued for the next worker that comes free.
      log(none ? "Dispatch pool: cannot start a worker thread; work waits for one"
               : "Dispatch pool: cannot start another worker thread");
    }
  }

  // Called by the closure a worker runs when all that is left of it is the
  // runtime's own bookkeeping (leaving a group): the worker counts as idle
  // from now, so that work posted by a thread that the leave wakes goes to
  // this worker instead of to a new one.
  void markCurrentWorkerFree() {
    if (!tPoolWorker || tMarkedFree) return;
    std::lock_guard<std::mutex> g(mutex_);
    ++idle_;
    tMarkedFree = true;
  }

  DispatchPoolStats stats() {
    std::lock_guard<std::mutex> g(mutex_);
    return {workers_, idle_};
  }

  void setIdleTimeout(std::chrono::milliseconds t) {
    {
      std::lock_guard<std::mutex> g(mutex_);
      idleTimeout_ = t;
    }
    available_.notify_all();  // sleeping workers pick up the new time-out
  }

 private:
  void workerMain() {
    tPoolWorker = true;
    std::unique_lock<std::mutex> l(mutex_);
    for (;;) {
      if (!queue_.empty()) {
        Closure work = std::move(queue_.front());
        queue_.pop_front();
        queued_.store(queue_.size(), std::memory_order_relaxed);
        l.unlock();
        invokeGuarded("dispatch worker", work);
        work = nullptr;  // release captures before sleeping
        l.lock();
        if (tMarkedFree) {
          --idle_;
          tMarkedFree = false;
        }
        continue;
      }
      ++idle_;
      // Spin a little first: work that follows soon is taken without a
      // sleep and a wake-up.
      l.unlock();
      bool soon = spinUntil([&] { return queued_.load(std::memory_order_acquire) != 0; }, kWorkerSpin);
      l.lock();
      if (soon && !queue_.empty()) {
        --idle_;
        continue;
      }
      auto timeout = idleTimeout_;
      // Housekeeping on the real clock: see setDispatchPoolIdleTimeout.
      auto deadline = std::chrono::steady_clock::now() + timeout;
      bool got = available_.wait_until(l, deadline, [&] { return !queue_.empty() || idleTimeout_ != timeout; });
      --idle_;
      if (!got && queue_.empty()) {
        --workers_;
        return;
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable available_;
  std::deque<Closure> queue_;
  std::atomic<std::size_t> queued_{0};  // queue_.size(), for the spin
  std::size_t workers_ = 0;
  std::size_t idle_ = 0;
  std::chrono::milliseconds idleTimeout_{10000};
};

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
    WorkerPool::instance().submit([this, w = std::move(work)] {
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
    WorkerPool::instance().submit([self] { self->drain(); });
  }

  void syncImpl(const Closure& work) override {
    if (insideQueue(this)) {
      reportProgrammingError("sync onto the serial queue \"" + label() + "\" from inside it (deadlock)");
      CurrentQueueScope scope(this);
      work();
      return;
    }
    auto state = std::make_shared<SyncState>();
    enqueue(makeSyncClosure(this, work, state));
    state->waitAndRethrow();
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

  void syncImpl(const Closure& work) override {
    if (isMainThread() || insideQueue(this)) {
      reportProgrammingError("sync onto the main queue from the main thread or from inside it (deadlock)");
      CurrentQueueScope scope(this);
      work();
      return;
    }
    auto state = std::make_shared<SyncState>();
    enqueue(makeSyncClosure(this, work, state));
    state->waitAndRethrow();
  }
};

namespace detail {
// Used by the run loop to mark main-queue closures as running on the main
// queue.
const DispatchQueue* mainQueuePointer() { return DispatchQueue::main().get(); }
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
    if (currentQueue() && currentQueue()->kind() == Kind::Concurrent) WorkerPool::instance().markCurrentWorkerFree();
    std::exchange(leaver->group, nullptr)->leave();
  });
}

void DispatchQueue::sync(const Closure& work) {
  if (!work) return;
  syncImpl(work);
}

bool DispatchQueue::isCurrent() const {
  if (kind_ == Kind::Main) return isMainThread();
  return currentQueue() == this;
}

DispatchPoolStats dispatchPoolStats() { return WorkerPool::instance().stats(); }

void setDispatchPoolIdleTimeout(std::chrono::milliseconds timeout) { WorkerPool::instance().setIdleTimeout(timeout); }

}  // namespace platform
