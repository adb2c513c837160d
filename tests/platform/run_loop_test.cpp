/*
 * Tests the run loop, its timers and the threads that own loops. Work enters a loop through
 * perform, performAndWait or a timer, and runs when the loop's thread takes a turn; stop, a
 * deadline or the end of the thread ends the waiting. Most timing runs on a test clock that moves
 * only when told to, so a test first makes sure the loop is waiting, advances the clock, and then
 * lets the loop settle before it looks at results. Tests that use the main thread's loop share it
 * with one another.
 */
#include "platform/run_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <random>
#include <stdexcept>
#include <vector>

#include "platform/log.h"
#include "platform/thread.h"
#include "tests/support/runtime.h"

namespace {

using namespace std::chrono_literals;
using platform::RunLoop;
using platform::Thread;
using platform::Timer;

// A thread whose body runs its run loop until cancelled, as a port's loop
// thread does.
std::unique_ptr<Thread> startLoopThread() {
  // The body looks at the cancel flag between runs of the loop. Destroying the returned Thread
  // cancels it and stops the loop, so a test need not end it by hand.
  auto thread = std::make_unique<Thread>(
      [] {
        while (!Thread::currentIsCancelled()) RunLoop::current()->runFor(100ms);
      },
      "test loop");
  thread->start();
  return thread;
}

// Waits until the loop has handled everything due before this call,
// timers included: the second closure runs in a later turn than the first.
void settle(RunLoop& loop) {
  loop.performAndWait([] {});
  loop.performAndWait([] {});
}

TEST(RunLoop, PerformRunsOnTheLoopThreadInPostingOrder) {
  auto thread = startLoopThread();
  auto loop = thread->runLoop();
  std::vector<int> order;
  std::atomic<bool> allOnLoop{true};
  std::thread poster([&] {
    for (int i = 0; i < 300; ++i)
      loop->perform([&, i] {
        if (!loop->isCurrent()) allOnLoop = false;
        order.push_back(i);
      });
  });
  poster.join();
  // All 300 closures are queued once the poster has joined, so this one runs after them. When it
  // returns, order is complete and may be read without a lock.
  ASSERT_TRUE(loop->performAndWait([] {}));
  ASSERT_EQ(order.size(), 300u);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(order[i], i);
  EXPECT_TRUE(allOnLoop);
  EXPECT_FALSE(loop->isCurrent());
}

// Queueing the closure and waiting would hang here, because the waiting thread is the one that
// would have to run it.
TEST(RunLoop, PerformAndWaitOnItsOwnThreadRunsAtOnce) {
  auto loop = RunLoop::current();
  bool ran = false;
  EXPECT_TRUE(loop->performAndWait([&] { ran = true; }));
  EXPECT_TRUE(ran);
}

TEST(RunLoop, WorkForAnEndedThreadIsRefusedNotLeftWaiting) {
  auto thread = std::make_unique<Thread>([] {});
  // The loop is shared and outlives its thread, so it can still be asked afterwards and must
  // refuse.
  auto loop = thread->runLoop();
  // Queued before the thread ran: dropped when it ends without running it.
  auto early = std::async(std::launch::async, [&] { return loop->performAndWait([] {}); });
  thread->start();
  thread->join();
  // If the other thread is slow, its call may only arrive after the thread has ended. It is then
  // refused outright, and the answer is the same.
  EXPECT_FALSE(early.get());
  EXPECT_FALSE(loop->perform([] {}));
  EXPECT_FALSE(loop->performAndWait([] {}));
}

TEST(RunLoop, RunForAndRunUntilReturnAtTheirTimeOnTheTestClock) {
  auto clock = std::make_shared<platform::TestClock>();
  platform::ScopedClock scope(clock);
  struct Case {
    const char* name;
    std::function<RunLoop::RunResult()> run;
  };
  const Case cases[] = {
      {"runFor", [] { return RunLoop::current()->runFor(30s); }},
      {"runUntil", [] { return RunLoop::current()->runUntil(platform::now() + 30s); }},
      {"runOnce", [] { return RunLoop::current()->runOnce(platform::now() + 30s); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = std::async(std::launch::async, c.run);
    // Each run takes its deadline from the clock when it starts. Advancing before it waits would
    // move that deadline as well, and the 30 seconds would not add up.
    ASSERT_TRUE(tests::eventually([&] { return clock->waiters() == 1; }));
    clock->advance(29s);
    // 29 of the 30 seconds have passed, so the run must still be waiting. The 5 ms are real time.
    EXPECT_EQ(result.wait_for(5ms), std::future_status::timeout);
    clock->advance(1s);
    ASSERT_EQ(result.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(result.get(), RunLoop::RunResult::TimedOut);
  }
  // Nothing due: runOnce() returns at once.
  EXPECT_EQ(RunLoop::current()->runOnce(), RunLoop::RunResult::TimedOut);
}

TEST(RunLoop, StopEndsTheRunAndIsKeptForTheNextRunWhenIdle) {
  std::promise<RunLoop*> loopOf;
  auto result = std::async(std::launch::async, [&] {
    loopOf.set_value(RunLoop::current().get());
    return RunLoop::current()->runFor(1h);
  });
  // The pointer does not own the loop; it is used while the other thread is still inside its run
  // or about to enter it.
  RunLoop* loop = loopOf.get_future().get();
  // A stop that arrives before the run starts still ends it.
  loop->stop();
  // A lost stop would leave the run waiting out its hour, far beyond these 20 seconds.
  ASSERT_EQ(result.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(result.get(), RunLoop::RunResult::Stopped);
}

TEST(RunLoop, RunOnceReturnsAfterHandlingWork) {
  auto loop = RunLoop::current();
  int ran = 0;
  loop->perform([&] { ++ran; });
  loop->perform([&] { ++ran; });
  // Both closures were only queued, although this is the loop's own thread, and one turn handles
  // them together. The hour is just an upper limit, as there is work to do at once.
  EXPECT_EQ(loop->runOnce(platform::deadlineAfter(1h)), RunLoop::RunResult::HandledSource);
  EXPECT_EQ(ran, 2);
}

// A turn that may not wait handles what is due, and only that.
TEST(RunLoop, ATurnWithoutWaitingHandlesWhatIsDueAndNothingElse) {
  enum class Setup { Nothing, Work, DueTimer, LaterTimer, InvalidatedTimer, Stop };
  struct Case {
    Setup setup;
    RunLoop::RunResult result;
    int ran;
  };
  const Case cases[] = {
      {Setup::Nothing, RunLoop::RunResult::TimedOut, 0},
      {Setup::Work, RunLoop::RunResult::HandledSource, 1},
      {Setup::DueTimer, RunLoop::RunResult::HandledSource, 1},
      {Setup::LaterTimer, RunLoop::RunResult::TimedOut, 0},
      {Setup::InvalidatedTimer, RunLoop::RunResult::TimedOut, 0},
      {Setup::Stop, RunLoop::RunResult::Stopped, 0},
  };
  auto clock = std::make_shared<platform::TestClock>();
  platform::ScopedClock scope(clock);
  auto loop = RunLoop::current();
  // Whatever earlier tests left on this thread's loop goes first.
  while (loop->runOnce() == RunLoop::RunResult::HandledSource) {
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.setup));
    int ran = 0;
    std::shared_ptr<Timer> timer;
    const auto count = [&ran](Timer&) { ++ran; };
    switch (c.setup) {
      case Setup::Nothing:
        break;
      case Setup::Work:
        loop->perform([&ran] { ++ran; });
        break;
      case Setup::DueTimer:
        timer = Timer::scheduled(1s, false, count, loop);
        // The clock lands exactly on the fire date, which already counts as due.
        clock->advance(1s);
        break;
      case Setup::LaterTimer:
        timer = Timer::scheduled(1s, false, count, loop);
        break;
      case Setup::InvalidatedTimer:
        timer = Timer::scheduled(1s, false, count, loop);
        timer->invalidate();
        clock->advance(1s);
        break;
      case Setup::Stop:
        loop->stop();
        break;
    }
    EXPECT_EQ(loop->runOnce(), c.result);
    EXPECT_EQ(ran, c.ran);
    // Matters for the later timer, which has not fired. The next row advances the clock by a
    // second, which would make it due, and its action refers to this round's ran, gone by then.
    if (timer) timer->invalidate();
  }
  // The last row's stop ended one turn only and is used up, so this turn simply finds nothing.
  EXPECT_EQ(loop->runOnce(), RunLoop::RunResult::TimedOut);
}

TEST(RunLoop, ExceptionInPerformedWorkIsLoggedAndTheLoopGoesOn) {
  platform::ScopedLogCapture capture;
  auto thread = startLoopThread();
  auto loop = thread->runLoop();
  loop->perform([] { throw std::runtime_error("performed work failed"); });
  bool after = false;
  // Runs behind the throwing closure, so its success shows that the loop's thread survived the
  // exception.
  ASSERT_TRUE(loop->performAndWait([&] { after = true; }));
  EXPECT_TRUE(after);
  EXPECT_TRUE(capture.contains("performed work failed"));
}

// Gives each test a loop running on its own thread and a clock that only the test moves.
class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is in place before the thread starts, so the loop never measures a wait on the
    // real one. TearDown goes the other way and ends the thread before the clock is taken away.
    clock_ = std::make_shared<platform::TestClock>();
    scope_ = std::make_unique<platform::ScopedClock>(clock_);
    thread_ = startLoopThread();
    loop_ = thread_->runLoop();
  }
  void TearDown() override {
    thread_.reset();
    scope_.reset();
  }
  // Moves the test clock and lets the loop fire what became due.
  void advance(platform::Duration by) {
    clock_->advance(by);
    // Returns after the due actions have run, so a test can check its counts directly. It must not
    // be called while an action is blocked, since it would wait for that same thread.
    settle(*loop_);
  }

  std::shared_ptr<platform::TestClock> clock_;
  std::unique_ptr<platform::ScopedClock> scope_;
  std::unique_ptr<Thread> thread_;
  std::shared_ptr<RunLoop> loop_;
};

TEST_F(TimerTest, OneShotFiresOnceAtItsTimeOnTheLoopThread) {
  std::atomic<int> fired{0};
  bool onLoop = false;
  auto timer = Timer::scheduled(
      30s, false,
      [&](Timer&) {
        onLoop = loop_->isCurrent();
        fired.fetch_add(1);
      },
      loop_);
  // One millisecond short of 30 seconds: a timer that fires early is caught here, one that fires
  // late by the next step.
  advance(29999ms);
  EXPECT_EQ(fired.load(), 0);
  advance(1ms);
  EXPECT_EQ(fired.load(), 1);
  EXPECT_TRUE(onLoop);
  EXPECT_FALSE(timer->isValid());
  advance(60s);
  EXPECT_EQ(fired.load(), 1);
}

TEST_F(TimerTest, RepeatingFiresEveryIntervalUntilInvalidated) {
  std::atomic<int> fired{0};
  auto timer = Timer::scheduled(
      5s, true, [&](Timer&) { fired.fetch_add(1); }, loop_);
  for (int i = 1; i <= 3; ++i) {
    advance(5s);
    EXPECT_EQ(fired.load(), i);
  }
  timer->invalidate();
  EXPECT_FALSE(timer->isValid());
  advance(50s);
  EXPECT_EQ(fired.load(), 3);
}

// After a jump to 10.5 s, the ten dates from 1 s to 10 s have passed, but the timer fires once.
// Its next date stays on the original grid, at 11 s and not at 11.5 s, so half a second more
// brings the second firing.
TEST_F(TimerTest, RepeatingSkipsMissedFiringsInsteadOfMakingThemUp) {
  std::atomic<int> fired{0};
  auto start = platform::now();
  auto timer = Timer::scheduled(
      1s, true, [&](Timer&) { fired.fetch_add(1); }, loop_);
  advance(10500ms);
  EXPECT_EQ(fired.load(), 1);
  EXPECT_EQ(timer->fireDate(), start + 11s);
  advance(500ms);
  EXPECT_EQ(fired.load(), 2);
  timer->invalidate();
}

TEST_F(TimerTest, ActionCanInvalidateItsOwnTimer) {
  std::atomic<int> fired{0};
  // The returned timer is dropped on purpose in this test: the loop keeps a scheduled timer alive
  // by itself.
  Timer::scheduled(
      1s, true,
      [&](Timer& self) {
        // fetch_add gives the count before this firing, so adding 1 gives the count including it.
        // The second firing invalidates the timer, and the remaining three advances add nothing.
        if (fired.fetch_add(1) + 1 == 2) self.invalidate();
      },
      loop_);
  for (int i = 0; i < 5; ++i) advance(1s);
  EXPECT_EQ(fired.load(), 2);
}

// Invalidating from another thread while the action runs returns at once
// instead of waiting for the action; the action still finishes, and the
// timer never fires again.
TEST_F(TimerTest, InvalidateNeverWaitsForAFiringInProgress) {
  tests::Latch inAction, release;
  std::atomic<int> fired{0};
  std::atomic<bool> actionFinished{false};
  auto timer = Timer::scheduled(
      1s, true,
      [&](Timer&) {
        fired.fetch_add(1);
        inAction.open();
        release.wait();
        actionFinished = true;
      },
      loop_);
  // Moves the clock directly, because the fixture's advance would wait for the loop, which is
  // about to block in the action until release opens.
  clock_->advance(1s);
  ASSERT_TRUE(inAction.wait());
  // Runs on its own thread so that an invalidate that waits shows up as a timeout below.
  auto invalidated = std::async(std::launch::async, [&] { timer->invalidate(); });
  EXPECT_EQ(invalidated.wait_for(20s), std::future_status::ready) << "invalidate waited for the action";
  EXPECT_FALSE(actionFinished);
  release.open();
  // Settling waits for the blocked action to finish first, and the five seconds would fire the
  // timer again if it were still scheduled.
  advance(5s);
  EXPECT_TRUE(actionFinished);
  EXPECT_EQ(fired.load(), 1);
}

TEST_F(TimerTest, FireRunsNowWithoutMovingTheSchedule) {
  std::atomic<int> fired{0};
  auto repeating = Timer::scheduled(
      120s, true, [&](Timer&) { fired.fetch_add(1); }, loop_);
  auto due = repeating->fireDate();
  // Runs the action before returning. The fire date stays as it was, so the regular firing at 120
  // s still comes.
  repeating->fire();
  EXPECT_EQ(fired.load(), 1);
  EXPECT_EQ(repeating->fireDate(), due);
  EXPECT_TRUE(repeating->isValid());
  advance(120s);
  EXPECT_EQ(fired.load(), 2);
  repeating->invalidate();

  // Adds 10 and not 1, so its firings can be told apart: 12 means two repeating firings and one of
  // this timer, while 22 would mean that it fired again when its date came.
  auto oneShot = Timer::scheduled(
      1s, false, [&](Timer&) { fired.fetch_add(10); }, loop_);
  oneShot->fire();
  EXPECT_FALSE(oneShot->isValid());
  advance(1s);
  EXPECT_EQ(fired.load(), 12);
}

TEST_F(TimerTest, ExceptionInAnActionIsLoggedAndTheTimerGoesOn) {
  platform::ScopedLogCapture capture;
  std::atomic<int> fired{0};
  auto timer = Timer::scheduled(
      1s, true,
      [&](Timer&) {
        fired.fetch_add(1);
        throw std::runtime_error("timer action failed");
      },
      loop_);
  advance(1s);
  // The second firing shows that throwing did not take the timer off its schedule.
  advance(1s);
  EXPECT_EQ(fired.load(), 2);
  EXPECT_TRUE(capture.contains("timer action failed"));
  timer->invalidate();
}

// A timer scheduled from another thread while the loop is between turns
// wakes the loop for its own time, not only for whatever the loop was
// waiting for already. Many far timers make the loop's look at its timers
// after each turn long; each round schedules a near timer at a random
// moment of a turn.
TEST_F(TimerTest, TimerScheduledFromAnotherThreadWakesTheWaitingLoop) {
  std::vector<std::shared_ptr<Timer>> far;
  // The clock moves by 60 ms in total below, so these never fire; they only make each turn longer.
  for (int i = 0; i < 2000; ++i) far.push_back(Timer::scheduled(1h, false, [](Timer&) {}, loop_));
  settle(*loop_);
  std::chrono::steady_clock::duration turn{};
  for (int i = 0; i < 3; ++i) {
    const auto started = std::chrono::steady_clock::now();
    settle(*loop_);
    // Keeps the longest of three measurements, in real time, as the span within which the random
    // moments are chosen.
    turn = std::max(turn, std::chrono::steady_clock::now() - started);
  }
  std::mt19937 random(7);
  for (int round = 0; round < 60; ++round) {
    std::atomic<bool> turned{false};
    loop_->perform([&] { turned = true; });
    ASSERT_TRUE(tests::eventually([&] { return turned.load(); }));
    // Waits between 0 and 999 thousandths of a turn. The generator has a fixed seed, so the
    // fractions repeat from run to run even though the measured turn varies.
    const auto until = std::chrono::steady_clock::now() + turn * (random() % 1000) / 1000;
    // Spins because a sleep could overshoot the short moment aimed at.
    while (std::chrono::steady_clock::now() < until) {
    }
    std::atomic<bool> fired{false};
    auto near = Timer::scheduled(1ms, false, [&](Timer&) { fired = true; }, loop_);
    // The fixture's advance is avoided here: it posts work to the loop, which would give the loop
    // a turn anyway and hide a missed wake-up.
    clock_->advance(1ms);
    ASSERT_TRUE(tests::eventually([&] { return fired.load(); })) << "round " << round;
  }
  for (auto& t : far) t->invalidate();
}

// Timers on the loop of the thread that scheduled them fire only while that
// thread runs its loop.
TEST(Timer, FiresOnlyWhileItsLoopRuns) {
  auto loop = RunLoop::current();
  int fired = 0;
  auto timer = Timer::scheduled(1ms, false, [&](Timer&) { ++fired; });
  // Waits on the real clock until the timer is due. Nothing runs this thread's loop meanwhile, so
  // the action has not run and a plain int is enough for the count.
  ASSERT_TRUE(tests::eventually([&] { return platform::now() >= timer->fireDate(); }));
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(loop->nextFireDate(), timer->fireDate());
  loop->runOnce();
  EXPECT_EQ(fired, 1);
  // The maximum time point stands for no timer left. This also relies on earlier tests having left
  // none on this thread's loop.
  EXPECT_EQ(loop->nextFireDate(), platform::TimePoint::max());
}

TEST(Thread, OwnsARunLoopThatIsCurrentInsideItsBody) {
  std::shared_ptr<RunLoop> seen;
  Thread thread([&] { seen = RunLoop::current(); });
  auto loop = thread.runLoop();
  EXPECT_FALSE(thread.isExecuting());
  thread.start();
  thread.join();
  EXPECT_TRUE(thread.isFinished());
  // The loop exists before the thread starts, and the body finds that same object as its current
  // loop, so work can be posted ahead of the start.
  EXPECT_EQ(seen, loop);
}

TEST(Thread, ExceptionInTheBodyIsLoggedNotTerminating) {
  platform::ScopedLogCapture capture;
  Thread thread([] { throw std::runtime_error("thread body failed"); }, "failing thread");
  thread.start();
  thread.join();
  EXPECT_TRUE(thread.isFinished());
  // The log line carries the thread's name in front of the exception's text.
  EXPECT_TRUE(capture.contains("failing thread: thread body failed"));
}

TEST(Thread, ANeverStartedThreadsLoopRefusesWork) {
  std::shared_ptr<RunLoop> loop;
  {
    Thread thread([] {});
    loop = thread.runLoop();
    // Accepted, since the thread might still be started. Destroying it unstarted closes the loop,
    // which the shared pointer keeps valid for the calls below.
    EXPECT_TRUE(loop->perform([] {}));
  }
  EXPECT_FALSE(loop->perform([] {}));
  EXPECT_FALSE(loop->performAndWait([] {}));
}

// The body lets go of the last owner of its own Thread: the thread runs on
// without touching the destroyed object (the address sanitizer checks).
TEST(Thread, BodyMayReleaseItsOwnThread) {
  // A shared slot that both the test and the body can reach. The Thread owns the body, the body
  // owns the slot and the slot owns the Thread; the reset inside the body breaks that circle.
  auto holder = std::make_shared<std::shared_ptr<Thread>>();
  tests::Latch onlyTheBodyHoldsIt, released;
  std::atomic<bool> cancelledAfter{false};
  *holder = std::make_shared<Thread>([holder, &onlyTheBodyHoldsIt, &released, &cancelledAfter] {
    onlyTheBodyHoldsIt.wait();
    holder->reset();  // destroys the Thread here, on its own thread
    // The Thread is already destroyed, so this answer has to come from state that outlives it. It
    // is true because destroying the Thread cancels it.
    cancelledAfter = Thread::currentIsCancelled();
    released.open();
  });
  auto thread = *holder;
  thread->start();
  // Drops the test's own reference before the latch opens. In the other order the body might reset
  // first, and the Thread would be destroyed here and not on its own thread.
  thread.reset();
  onlyTheBodyHoldsIt.open();
  ASSERT_TRUE(released.wait());
  EXPECT_TRUE(cancelledAfter);
}

TEST(Thread, DestroyingCancelsAndStopsItsLoop) {
  std::atomic<bool> bodyEnded{false};
  {
    Thread thread([&] {
      while (!Thread::currentIsCancelled()) RunLoop::current()->runFor(1h);
      bodyEnded = true;
    });
    thread.start();
    // Returns only when the body is running its loop, so the destructor meets a thread that may be
    // in its hour-long wait and has to wake it.
    ASSERT_TRUE(thread.runLoop()->performAndWait([] {}));
  }
  // Read straight after the scope ends: the destructor must have waited for the body, or this
  // could still be false.
  EXPECT_TRUE(bodyEnded);
}

}  // namespace
