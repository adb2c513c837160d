#include "platform/dispatch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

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
// The elastic worker pool. A submitted closure is handed straight to an idle
// worker when there is one (the one idle most recently, which is likely
// still in its short spin); otherwise it is queued and a worker is started
// for it. So a closure never waits behind closures that block, and nested
// waits cannot starve the pool. The shared queue and the idle list are never
// both non-empty: a worker goes idle only when the queue is empty, and work
// is queued only when no worker is idle. Workers start one at a time; a new
// worker, once running, starts the next while queued work remains, so a
// burst of short closures that the running workers drain themselves does
// not cost a thread each. Workers that stay idle for the idle time-out
// retire.

constexpr std::chrono::microseconds kWorkerSpin{50};
constexpr int kMaxSpinners = 2;
// A bound on threads that only runaway posting of blocking work reaches.
constexpr std::size_t kMaxWorkers = 1024;

class WorkerPool;

struct Worker {
  std::condition_variable wake;
  Closure handed;                        // work given to this worker while idle
  bool hasWork = false;                  // handed holds work
  bool isIdle = false;                   // on the idle list
  std::atomic<bool> workArrived{false};  // hasWork, for the spin
};

thread_local Worker* tWorker = nullptr;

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
    if (!idle_.empty()) {
      Worker* w = idle_.back();
      idle_.pop_back();
      w->isIdle = false;
      w->handed = std::move(work);
      w->hasWork = true;
      w->workArrived.store(true, std::memory_order_release);
      l.unlock();
      // Worker records are never freed (see workerMain), so this is safe
      // even if the worker has run the work and retired meanwhile.
      w->wake.notify_one();
      return;
    }
    queue_.push_back(std::move(work));
    startWorkerIfNeeded(l);
  }

  // Called by the closure a worker runs when all that is left of it is the
  // runtime's own bookkeeping (leaving a group): the worker goes idle now,
  // so that work posted by a thread that the leave wakes is handed to it
  // instead of to a new worker.
  void markCurrentWorkerFree() {
    Worker* self = tWorker;
    if (!self) return;
    std::lock_guard<std::mutex> g(mutex_);
    if (self->isIdle || self->hasWork || !queue_.empty()) return;
    self->isIdle = true;
    idle_.push_back(self);
  }

  DispatchPoolStats stats() {
    std::lock_guard<std::mutex> g(mutex_);
    return {workers_, idle_.size()};
  }

  void setIdleTimeout(std::chrono::milliseconds t) {
    std::lock_guard<std::mutex> g(mutex_);
    idleTimeout_ = t;
    ++timeoutGeneration_;
    for (Worker* w : idle_) w->wake.notify_one();  // they pick up the new time-out
  }

 private:
  // Starts a worker for queued work unless one is already starting (it will
  // look again once it runs). Called with l held; releases it.
  void startWorkerIfNeeded(std::unique_lock<std::mutex>& l) {
    if (queue_.empty() || starting_ || workers_ >= kMaxWorkers) {
      // Beyond the worker limit the work waits for a worker to come free.
      l.unlock();
      return;
    }
    ++workers_;
    starting_ = true;
    l.unlock();
    try {
      std::thread(&WorkerPool::workerMain, this).detach();
    } catch (const std::system_error&) {
      l.lock();
      --workers_;
      starting_ = false;
      bool none = workers_ == 0;
      l.unlock();
      // The closure stays queued for the next worker that comes free.
      log(none ? "Dispatch pool: cannot start a worker thread; work waits for one"
               : "Dispatch pool: cannot start another worker thread");
    }
  }

  void workerMain() {
    std::unique_lock<std::mutex> l(mutex_);
    starting_ = false;
    // Records of retired workers are kept for reuse, never freed, so that a
    // late notify never touches freed memory.
    if (spareRecords_.empty()) {
      records_.push_back(std::make_unique<Worker>());
      spareRecords_.push_back(records_.back().get());
    }
    Worker& self = *spareRecords_.back();
    spareRecords_.pop_back();
    tWorker = &self;
    for (;;) {
      Closure work;
      if (self.hasWork) {
        work = std::move(self.handed);
        self.handed = nullptr;
        self.hasWork = false;
        self.workArrived.store(false, std::memory_order_relaxed);
        l.unlock();
      } else if (!self.isIdle && !queue_.empty()) {
        work = std::move(queue_.front());
        queue_.pop_front();
        startWorkerIfNeeded(l);  // more queued work than this worker
      }
      if (work) {
        invokeGuarded("dispatch worker", work);
        work = nullptr;  // release captures before going idle
        l.lock();
        continue;
      }

      if (!self.isIdle) {
        self.isIdle = true;
        idle_.push_back(&self);
      }
      // Spin a little first: work that follows soon is taken without a
      // sleep and a wake-up. A few spinners are enough.
      if (spinners_ < kMaxSpinners) {
        ++spinners_;
        l.unlock();
        spinUntil([&] { return self.workArrived.load(std::memory_order_acquire); }, kWorkerSpin);
        l.lock();
        --spinners_;
        if (self.hasWork) continue;
      }
      const auto generation = timeoutGeneration_;
      // Housekeeping on the real clock: see setDispatchPoolIdleTimeout.
      const auto deadline = std::chrono::steady_clock::now() + idleTimeout_;
      bool woke = self.wake.wait_until(l, deadline, [&] { return self.hasWork || timeoutGeneration_ != generation; });
      if (!woke && !self.hasWork) {
        idle_.erase(std::find(idle_.begin(), idle_.end(), &self));
        self.isIdle = false;
        spareRecords_.push_back(&self);
        --workers_;
        tWorker = nullptr;
        return;
      }
    }
  }

  std::mutex mutex_;
  std::deque<Closure> queue_;
  std::vector<Worker*> idle_;  // most recently idle last
  std::vector<std::unique_ptr<Worker>> records_;
  std::vector<Worker*> spareRecords_;
  std::size_t workers_ = 0;
  int spinners_ = 0;
  bool starting_ = false;  // a worker thread has been started and not yet run
  std::chrono::milliseconds idleTimeout_{10000};
  std::uint64_t timeoutGeneration_ = 0;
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
