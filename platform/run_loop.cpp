#include "platform/run_loop.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/dispatch.h"
#include "platform/log.h"

namespace platform {

namespace detail {
void runAsMainQueue(std::string_view context, const Closure& work);
}  // namespace detail

namespace {

// The longest single wait; a loop that waits longer simply waits again.
// Keeps far deadlines (TimePoint::max()) away from the clock's arithmetic.
constexpr Duration kLongestWait = std::chrono::hours(24);

// Holds the run loop of a thread that is not the main thread; ending the
// thread finishes the loop.
struct LoopSlot {
  std::shared_ptr<RunLoop> loop;
  ~LoopSlot();
};
thread_local LoopSlot tLoop;

std::mutex& driverMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::shared_ptr<MainLoopDriver>& driverRef() {
  static auto* d = new std::shared_ptr<MainLoopDriver>;
  return *d;
}

void wakeDriver() {
  std::shared_ptr<MainLoopDriver> d;
  {
    std::lock_guard<std::mutex> g(driverMutex());
    d = driverRef();
  }
  if (d) d->wakeUp();
}

// Marks a performAndWait done when the closure carrying it is destroyed,
// whether it ran or was dropped because the loop's thread ended.
struct PerformState {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool ran = false;
};
struct PerformTicket {
  std::shared_ptr<PerformState> state;
  bool ran = false;
  ~PerformTicket() {
    std::lock_guard<std::mutex> g(state->mutex);
    state->finished = true;
    state->ran = ran;
    state->done.notify_all();
  }
};

}  // namespace

struct RunLoopAccess {
  static void finish(RunLoop& loop) { loop.finish(); }
};

LoopSlot::~LoopSlot() {
  if (loop) RunLoopAccess::finish(*loop);
}

// ---------------------------------------------------------------------------
// RunLoop

RunLoop::RunLoop(bool isMain) : isMain_(isMain) {}

RunLoop::~RunLoop() = default;

std::shared_ptr<RunLoop> RunLoop::main() {
  static auto* loop = new std::shared_ptr<RunLoop>(new RunLoop(true));
  return *loop;
}

std::shared_ptr<RunLoop> RunLoop::makeForThread() { return std::shared_ptr<RunLoop>(new RunLoop(false)); }

std::shared_ptr<RunLoop> RunLoop::current() {
  if (isMainThread()) return main();
  if (!tLoop.loop) {
    tLoop.loop = makeForThread();
    tLoop.loop->bindToCurrentThread();
  }
  return tLoop.loop;
}

void RunLoop::bindToCurrentThread() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    thread_ = std::this_thread::get_id();
  }
  if (tLoop.loop.get() != this) tLoop.loop = shared_from_this();
}

bool RunLoop::isCurrent() const {
  if (isMain_) return isMainThread();
  std::lock_guard<std::mutex> g(mutex_);
  return thread_ == std::this_thread::get_id();
}

void RunLoop::finish() {
  std::deque<Item> dropped;
  std::vector<std::shared_ptr<Timer>> timers;
  {
    std::lock_guard<std::mutex> g(mutex_);
    finished_ = true;
    dropped.swap(items_);
    timers.swap(timers_);
    ++generation_;
    wakeup_.notify_all();
  }
  for (auto& t : timers) t->invalidate();
  // The dropped closures are destroyed here, outside the lock, which
  // releases anyone waiting in performAndWait.
}

void RunLoop::wakeDriverIfMain() {
  if (isMain_) wakeDriver();
}

bool RunLoop::perform(Closure work) {
  if (!work) return true;
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (finished_) return false;
    items_.push_back({std::move(work), false});
    ++generation_;
    wakeup_.notify_all();
  }
  wakeDriverIfMain();
  return true;
}

void RunLoop::enqueueMain(Closure work) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    items_.push_back({std::move(work), true});
    ++generation_;
    wakeup_.notify_all();
  }
  wakeDriverIfMain();
}

bool RunLoop::performAndWait(Closure work) {
  if (!work) return true;
  if (isCurrent()) {
    invokeGuarded("run loop", work);
    return true;
  }
  auto state = std::make_shared<PerformState>();
  {
    auto ticket = std::make_shared<PerformTicket>();
    ticket->state = state;
    if (!perform([ticket, w = std::move(work)] {
          invokeGuarded("run loop", w);
          ticket->ran = true;
        }))
      return false;
  }
  std::unique_lock<std::mutex> l(state->mutex);
  state->done.wait(l, [&] { return state->finished; });
  return state->ran;
}

void RunLoop::stop() {
  std::lock_guard<std::mutex> g(mutex_);
  stopRequested_ = true;
  ++generation_;
  wakeup_.notify_all();
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer) {
  if (!timer) return;
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (finished_) {
      // Nothing will ever fire it.
    } else {
      timers_.push_back(timer);
      ++generation_;
      wakeup_.notify_all();
    }
  }
  wakeDriverIfMain();
}

TimePoint RunLoop::nextFireDate() {
  std::vector<std::shared_ptr<Timer>> timers;
  {
    std::lock_guard<std::mutex> g(mutex_);
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const auto& t) { return !t->isValid(); }),
                  timers_.end());
    timers = timers_;
  }
  TimePoint next = TimePoint::max();
  for (const auto& t : timers)
    if (t->isValid()) next = std::min(next, t->fireDate());
  return next;
}

bool RunLoop::serviceDue() {
  std::deque<Item> batch;
  std::vector<std::shared_ptr<Timer>> timers;
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (servicing_ || finished_) return false;
    batch.swap(items_);
    timers = timers_;
    servicing_ = true;
  }
  bool ran = !batch.empty();
  bool stopped = false;
  while (!batch.empty()) {
    Item item = std::move(batch.front());
    batch.pop_front();
    if (item.mainQueue)
      detail::runAsMainQueue("main queue", item.work);
    else
      invokeGuarded("run loop", item.work);
    item.work = nullptr;  // release captures (and wake a performAndWait) now
    if (!batch.empty()) {
      std::lock_guard<std::mutex> g(mutex_);
      if (stopRequested_) {
        // Leave the rest, in order, for the next run.
        for (auto it = batch.rbegin(); it != batch.rend(); ++it) items_.push_front(std::move(*it));
        batch.clear();
        stopped = true;
      }
    }
  }
  if (!stopped) {
    TimePoint now = platform::now();
    for (const auto& t : timers)
      if (t->fireIfDue(now)) ran = true;
  }
  bool more;
  {
    std::lock_guard<std::mutex> g(mutex_);
    servicing_ = false;
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const auto& t) { return !t->isValid(); }),
                  timers_.end());
    more = !items_.empty();
  }
  // Work posted while this turn ran may have been refused by a nested
  // drain (a closure that ran another event loop); ask for another turn.
  if (more) wakeDriverIfMain();
  return ran;
}

RunLoop::RunResult RunLoop::run(TimePoint deadline, bool once) {
  if (!isCurrent()) {
    reportProgrammingError("a run loop run off its own thread");
    return RunResult::Finished;
  }
  for (;;) {
    // Taken before the loop looks at its timers: a timer added from another
    // thread while it looks changes the generation, so the wait below does
    // not sleep past the new timer.
    std::uint64_t seen;
    {
      std::lock_guard<std::mutex> g(mutex_);
      seen = generation_;
      if (finished_) return RunResult::Finished;
      if (stopRequested_) {
        stopRequested_ = false;
        return RunResult::Stopped;
      }
      // Nothing queued, no timer and no time left: a single turn finds
      // nothing to do (the common case of code that lets a loop turn once
      // while it polls).
      if (once && items_.empty() && timers_.empty() && platform::now() >= deadline) return RunResult::TimedOut;
    }
    if (serviceDue()) {
      if (once) return RunResult::HandledSource;
      continue;
    }
    TimePoint next = nextFireDate();
    std::unique_lock<std::mutex> l(mutex_);
    if (stopRequested_ || finished_) continue;
    // Work queued while the loop was servicing, which a nested run cannot
    // handle: wait only for timers and stop.
    if (!items_.empty() && !servicing_) continue;
    TimePoint now = platform::now();
    if (now >= deadline) return RunResult::TimedOut;
    TimePoint wakeAt = deadline;
    if (!servicing_) {
      if (next <= now) continue;
      wakeAt = std::min(deadline, next);
    }
    if (wakeAt - now > kLongestWait) wakeAt = now + kLongestWait;
    platform::waitUntil(wakeup_, l, wakeAt, [&] { return generation_ != seen || stopRequested_; });
  }
}

RunLoop::RunResult RunLoop::runFor(Duration d) { return run(deadlineAfter(d), false); }
RunLoop::RunResult RunLoop::runUntil(TimePoint deadline) { return run(deadline, false); }
RunLoop::RunResult RunLoop::runOnce(TimePoint deadline) { return run(deadline, true); }
RunLoop::RunResult RunLoop::runOnce() { return run(platform::now(), true); }

// ---------------------------------------------------------------------------
// The main loop's servicing hook.

std::shared_ptr<MainLoopDriver> setMainLoopDriver(std::shared_ptr<MainLoopDriver> driver) {
  std::shared_ptr<MainLoopDriver> previous;
  {
    std::lock_guard<std::mutex> g(driverMutex());
    previous = std::exchange(driverRef(), std::move(driver));
  }
  // Work may already be waiting for the new driver.
  wakeDriver();
  return previous;
}

bool drainMainQueue() {
  if (!isMainThread()) return false;
  return RunLoop::main()->serviceDue();
}

TimePoint mainLoopNextFireDate() { return RunLoop::main()->nextFireDate(); }

// ---------------------------------------------------------------------------
// Timer

namespace {
constexpr Duration kShortestInterval = std::chrono::microseconds(100);
}

Timer::Timer(Duration interval, bool repeats, Action action)
    : interval_(std::max(interval, kShortestInterval)),
      repeats_(repeats),
      action_(std::make_shared<Action>(std::move(action))),
      fireDate_(deadlineAfter(interval_)) {}

std::shared_ptr<Timer> Timer::scheduled(Duration interval, bool repeats, Action action, std::shared_ptr<RunLoop> loop) {
  auto timer = std::make_shared<Timer>(interval, repeats, std::move(action));
  if (!loop) loop = RunLoop::current();
  loop->addTimer(timer);
  return timer;
}

void Timer::invalidate() {
  std::shared_ptr<Action> released;
  {
    std::lock_guard<std::mutex> g(mutex_);
    valid_ = false;
    released.swap(action_);
  }
  // A firing in progress holds its own reference; the action goes when the
  // last one does, outside the lock.
}

bool Timer::isValid() const {
  std::lock_guard<std::mutex> g(mutex_);
  return valid_;
}

TimePoint Timer::fireDate() const {
  std::lock_guard<std::mutex> g(mutex_);
  return fireDate_;
}

void Timer::fire() {
  // The action may let go of the last owner of this timer.
  auto keepAlive = weak_from_this().lock();
  std::shared_ptr<Action> action;
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (!valid_) return;
    action = action_;
    if (!repeats_) valid_ = false;
  }
  if (action && *action) invokeGuarded("timer", [&] { (*action)(*this); });
  if (!repeats_) invalidate();
}

bool Timer::fireIfDue(TimePoint now) {
  std::shared_ptr<Action> action;
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (!valid_ || fireDate_ > now) return false;
    action = action_;
    if (repeats_) {
      // Skip the firings that were missed: the next one is the first
      // multiple of the interval after now.
      auto behind = (now - fireDate_) / interval_;
      fireDate_ += interval_ * (behind + 1);
    } else {
      valid_ = false;
    }
  }
  if (action && *action) invokeGuarded("timer", [&] { (*action)(*this); });
  if (!repeats_) invalidate();
  return true;
}

}  // namespace platform
