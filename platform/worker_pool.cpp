#include "platform/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/log.h"
#include "platform/spin_wait.h"

namespace platform {

namespace {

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
    return {workers_, idle_.size(), static_cast<std::size_t>(spinners_)};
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

}  // namespace

namespace detail {
void submitToWorkerPool(Closure work) { WorkerPool::instance().submit(std::move(work)); }
void markCurrentWorkerFree() { WorkerPool::instance().markCurrentWorkerFree(); }
}  // namespace detail

DispatchPoolStats dispatchPoolStats() { return WorkerPool::instance().stats(); }

void setDispatchPoolIdleTimeout(std::chrono::milliseconds timeout) { WorkerPool::instance().setIdleTimeout(timeout); }

}  // namespace platform
