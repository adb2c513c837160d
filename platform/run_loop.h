#pragma once
// Run loops and timers. A run loop belongs to one thread; while that thread
// runs it, the loop runs the closures performed on it (in posting order) and
// fires its due timers. The main run loop also carries the main queue.
// Delivery is never re-entrant: while one of a loop's closures or timer
// actions runs, a nested run of the same loop only waits (for its time or
// a stop) and starts nothing else. All waiting is on the platform clock, so
// a thread waiting in a run counts as a waiter of a TestClock.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/closure.h"

namespace platform {

class Timer;

// The main loop's servicing hook. In a process whose main thread runs
// another event loop (the GLib main context of the app), that loop installs
// a driver: wakeUp() is called from any thread whenever the main loop has
// new work or its next timer moved earlier, and the driver then arranges for
// drainMainQueue() to be called soon on the main thread. Without a driver the
// main run loop (RunLoop::main()->runFor(...)) services it by itself.
class MainLoopDriver {
 public:
  virtual ~MainLoopDriver() = default;
  // Must be cheap and must not call back into the runtime.
  virtual void wakeUp() = 0;
};
// Installs the driver (null removes it); returns the one it replaces.
std::shared_ptr<MainLoopDriver> setMainLoopDriver(std::shared_ptr<MainLoopDriver> driver);
// On the main thread: runs what the main loop has due now (main-queue
// closures and performed closures in posting order, then due timers),
// without waiting. Does nothing when called off the main thread or from
// inside a closure that the main loop is running. Returns whether anything
// ran.
bool drainMainQueue();
// When the main loop's next timer is due; TimePoint::max() when it has none.
TimePoint mainLoopNextFireDate();

class RunLoop : public std::enable_shared_from_this<RunLoop> {
 public:
  enum class RunResult {
    Stopped,        // stop() was called
    TimedOut,       // the deadline passed
    HandledSource,  // runOnce handled work
    Finished,       // the loop's thread has ended; the loop runs no more
  };

  // The calling thread's run loop, made on first use (the main run loop on
  // the main thread). It lives while someone holds it; once its thread has
  // ended it accepts no more work.
  static std::shared_ptr<RunLoop> current();
  // The main thread's run loop.
  static std::shared_ptr<RunLoop> main();

  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;
  ~RunLoop();

  // Run the loop on its own thread: until stop() or the time passes. Running
  // a loop from another thread is a programming error (release builds return
  // Finished at once).
  RunResult runFor(Duration d);
  RunResult runUntil(TimePoint deadline);
  // Waits until the deadline for work, handles the work that is due then,
  // and returns (HandledSource, or TimedOut when nothing came).
  RunResult runOnce(TimePoint deadline);
  // Handles what is due now without waiting.
  RunResult runOnce();
  // Makes the run in progress return Stopped; when none is in progress, the
  // next run returns at once.
  void stop();

  // Queues work to run on the loop's thread during a run; false (and the
  // work is dropped) when the thread has ended.
  bool perform(Closure work);
  // As perform, then waits until the work has run. On the loop's own thread
  // the work runs at once. False when the thread has ended (the work did not
  // run). An exception from the work is logged, not passed on.
  bool performAndWait(Closure work);

  // Schedules a timer on this loop (Timer::scheduled does it for you).
  void addTimer(const std::shared_ptr<Timer>& timer);
  // When the next valid timer is due; TimePoint::max() when there is none.
  TimePoint nextFireDate();

  // True when the calling thread is the loop's thread.
  bool isCurrent() const;
  bool isMain() const { return isMain_; }

 private:
  friend class Thread;
  friend bool drainMainQueue();
  friend class MainQueue;
  friend struct RunLoopAccess;

  explicit RunLoop(bool isMain);
  static std::shared_ptr<RunLoop> makeForThread();
  void bindToCurrentThread();
  void finish();
  // Queues a closure of the main queue (marked so that it runs as such).
  void enqueueMain(Closure work);
  void wakeDriverIfMain();
  // Runs due work once; returns whether anything ran.
  bool serviceDue();
  RunResult run(TimePoint deadline, bool once);

  struct Item {
    Closure work;
    bool mainQueue = false;
  };

  const bool isMain_;
  mutable std::mutex mutex_;
  std::condition_variable wakeup_;
  std::deque<Item> items_;
  std::vector<std::shared_ptr<Timer>> timers_;
  std::uint64_t generation_ = 0;
  bool stopRequested_ = false;
  bool finished_ = false;
  bool servicing_ = false;  // a closure of this loop is running
  std::thread::id thread_;
};

// A timer on a run loop. A one-shot timer fires once and is then invalid; a
// repeating one fires every interval (a firing missed while the loop was
// busy or not running is skipped, not made up) until invalidated.
class Timer : public std::enable_shared_from_this<Timer> {
 public:
  using Action = std::function<void(Timer&)>;

  // A timer that first fires interval from now, already scheduled on loop
  // (the calling thread's run loop by default). An interval below 0.1 ms
  // is raised to 0.1 ms.
  static std::shared_ptr<Timer> scheduled(Duration interval, bool repeats, Action action,
                                          std::shared_ptr<RunLoop> loop = nullptr);

  // Stops the timer from any thread and returns at once: it never waits for
  // a firing in progress on the loop's thread, and no firing starts after it
  // has returned. The action is released.
  void invalidate();
  bool isValid() const;
  // Runs the action now on the calling thread, without changing the
  // schedule of a repeating timer; a one-shot timer is then invalid.
  void fire();

  Duration interval() const { return interval_; }
  bool repeats() const { return repeats_; }
  TimePoint fireDate() const;

  Timer(Duration interval, bool repeats, Action action);

 private:
  friend class RunLoop;
  // Called by the loop: fires when due at now; returns whether it fired.
  bool fireIfDue(TimePoint now);

  const Duration interval_;
  const bool repeats_;
  mutable std::mutex mutex_;
  std::shared_ptr<Action> action_;
  TimePoint fireDate_;
  bool valid_ = true;
};

}  // namespace platform
