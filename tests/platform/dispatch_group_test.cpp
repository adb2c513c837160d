#include "platform/dispatch_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <thread>

#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/semaphore.h"
#include "tests/support/runtime.h"

namespace {

using namespace std::chrono_literals;
using platform::DispatchGroup;
using platform::DispatchQueue;
using platform::Semaphore;

// Every timed wait of the runtime on the test clock: the wait must still be
// blocked one step before its time-out and give up exactly at it. The
// waiting thread is seen through the clock's waiter count.
struct TimedWait {
  const char* name;
  // Starts a wait of 30 s that nothing satisfies; returns its outcome.
  std::function<std::future<bool>()> start;
};

TEST(TimedWaits, GiveUpExactlyAtTheirTimeOutOnTheTestClock) {
  auto group = std::make_shared<DispatchGroup>();
  group->enter();
  Semaphore semaphore(0);
  const TimedWait cases[] = {
      {"group waitFor", [&] { return std::async(std::launch::async, [&] { return group->waitFor(30s); }); }},
      {"group waitUntil",
       [&] {
         auto deadline = platform::now() + 30s;
         return std::async(std::launch::async, [&, deadline] { return group->waitUntil(deadline); });
       }},
      {"semaphore waitFor", [&] { return std::async(std::launch::async, [&] { return semaphore.waitFor(30s); }); }},
      {"semaphore waitUntil",
       [&] {
         auto deadline = platform::now() + 30s;
         return std::async(std::launch::async, [&, deadline] { return semaphore.waitUntil(deadline); });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto clock = std::make_shared<platform::TestClock>();
    platform::ScopedClock scope(clock);
    auto outcome = c.start();
    ASSERT_TRUE(tests::eventually([&] { return clock->waiters() == 1; }));
    clock->advance(29999ms);
    EXPECT_EQ(outcome.wait_for(5ms), std::future_status::timeout) << "gave up early";
    clock->advance(1ms);
    ASSERT_EQ(outcome.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(outcome.get());
  }
  group->leave();
}

TEST(TimedWaits, SucceedWhenSatisfiedBeforeTheTimeOut) {
  auto clock = std::make_shared<platform::TestClock>();
  platform::ScopedClock scope(clock);
  auto group = std::make_shared<DispatchGroup>();
  group->enter();
  auto groupWait = std::async(std::launch::async, [&] { return group->waitFor(30s); });
  Semaphore semaphore(0);
  auto semaphoreWait = std::async(std::launch::async, [&] { return semaphore.waitFor(30s); });
  ASSERT_TRUE(tests::eventually([&] { return clock->waiters() == 2; }));
  clock->advance(10s);
  group->leave();
  semaphore.signal();
  EXPECT_TRUE(groupWait.get());
  EXPECT_TRUE(semaphoreWait.get());
  // Already satisfied: no waiting at all, even with a zero time-out.
  EXPECT_TRUE(group->waitFor(0s));
  semaphore.signal();
  EXPECT_TRUE(semaphore.waitFor(0s));
  EXPECT_FALSE(semaphore.waitFor(0s));
}

TEST(DispatchGroup, WaitReturnsWhenAllWorkHasLeft) {
  auto group = std::make_shared<DispatchGroup>();
  std::atomic<int> done{0};
  for (int i = 0; i < 20; ++i)
    DispatchQueue::global()->async(group, [&] {
      std::this_thread::sleep_for(1ms);
      done.fetch_add(1);
    });
  group->wait();
  EXPECT_EQ(done.load(), 20);
}

TEST(DispatchGroup, NotifyRunsOnceTheGroupIsEmpty) {
  auto group = std::make_shared<DispatchGroup>();
  auto queue = DispatchQueue::createSerial("test.notify");
  tests::Latch gate, notified;
  std::atomic<bool> workDone{false};
  DispatchQueue::global()->async(group, [&] {
    gate.wait();
    workDone = true;
  });
  bool doneWhenNotified = false;
  group->notify(queue, [&] {
    doneWhenNotified = workDone.load();
    notified.open();
  });
  EXPECT_FALSE(notified.isOpen());
  gate.open();
  ASSERT_TRUE(notified.wait());
  EXPECT_TRUE(doneWhenNotified);
  // On an empty group, notify queues the work at once.
  tests::Latch again;
  group->notify(queue, [&] { again.open(); });
  EXPECT_TRUE(again.wait());
}

// The real clock, except that the first timed wait on one chosen thread
// keeps the waiter's lock (the group's own) until the test lets it go, so
// that a leave and a notify pile up behind it.
class LockHoldingClock final : public platform::Clock {
 public:
  platform::TimePoint now() const override { return std::chrono::steady_clock::now(); }
  void sleepUntil(platform::TimePoint deadline) override { std::this_thread::sleep_until(deadline); }
  bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, platform::TimePoint deadline,
                 const std::function<bool()>& pred) override {
    if (holder.load() == std::this_thread::get_id() && !held.exchange(true)) {
      holding.open();
      release.wait();
      return pred();
    }
    return cv.wait_until(lock, deadline, pred);
  }

  std::atomic<std::thread::id> holder{};
  std::atomic<bool> held{false};
  tests::Latch holding, release;
};

// The group empties, and before the leave that emptied it has finished,
// new work enters and a notification is registered for it. The notification
// belongs to the new work: the earlier leave must not run it.
TEST(DispatchGroup, NotifyAfterNewWorkEnteredWaitsForThatWork) {
  auto queue = DispatchQueue::createSerial("test.notify.again");
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    auto clock = std::make_shared<LockHoldingClock>();
    platform::ScopedClock scope(clock);
    auto group = std::make_shared<DispatchGroup>();
    group->enter();
    std::atomic<bool> secondDone{false}, notified{false}, early{false};
    // The waiter registers the notification as soon as it has let go of
    // the lock, before the woken leave takes it.
    auto waiter = std::async(std::launch::async, [&] {
      clock->holder = std::this_thread::get_id();
      group->waitFor(1h);
      group->notify(queue, [&] {
        early = !secondDone.load();
        notified = true;
      });
    });
    ASSERT_TRUE(clock->holding.wait());
    auto leaver = std::async(std::launch::async, [&] { group->leave(); });
    std::this_thread::sleep_for(2ms);  // the leave has emptied the group and waits for the lock
    group->enter();
    clock->release.open();
    waiter.get();
    leaver.get();
    queue->sync([] {});  // anything queued by now has run
    ASSERT_FALSE(notified.load()) << "notified while the new work was still outstanding";
    secondDone = true;
    group->leave();
    ASSERT_TRUE(tests::eventually([&] { return notified.load(); }));
    EXPECT_FALSE(early.load());
  }
}

// A waiter that finds the group empty returns only once the leave that
// emptied it is done with the group, so it may destroy the group at once,
// even when the leaving thread holds no reference of its own.
TEST(DispatchGroup, WaiterReturnsOnlyOnceTheEmptyingLeaveIsDone) {
  auto clock = std::make_shared<LockHoldingClock>();
  platform::ScopedClock scope(clock);
  auto group = std::make_unique<DispatchGroup>();
  DispatchGroup* raw = group.get();
  raw->enter();
  auto holder = std::async(std::launch::async, [&] {
    clock->holder = std::this_thread::get_id();
    raw->waitFor(1h);
  });
  ASSERT_TRUE(clock->holding.wait());
  auto leaver = std::async(std::launch::async, [raw] { raw->leave(); });
  std::this_thread::sleep_for(2ms);  // the leave waits for the lock
  auto waiter = std::async(std::launch::async, [raw] { raw->wait(); });
  EXPECT_EQ(waiter.wait_for(20ms), std::future_status::timeout) << "returned while the leave was under way";
  clock->release.open();
  waiter.get();
  holder.get();
  leaver.get();
  group.reset();
}

TEST(DispatchGroup, UnbalancedLeaveIsAProgrammingError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  platform::ScopedLogCapture capture;
  auto group = std::make_shared<DispatchGroup>();
  EXPECT_DEBUG_DEATH(group->leave(), "left more often than entered");
#ifdef NDEBUG
  // The stray leave is ignored: a later enter still holds the group.
  group->enter();
  EXPECT_FALSE(group->waitFor(0s));
  group->leave();
  EXPECT_TRUE(group->waitFor(0s));
#endif
}

TEST(Semaphore, CountsSignalsAndWakesOneWaiterPerSignal) {
  Semaphore semaphore(2);
  EXPECT_TRUE(semaphore.tryWait());
  EXPECT_TRUE(semaphore.tryWait());
  EXPECT_FALSE(semaphore.tryWait());
  EXPECT_FALSE(semaphore.signal()) << "nobody was waiting";
  semaphore.wait();

  constexpr int kWaiters = 6;
  std::atomic<int> through{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i)
    waiters.emplace_back([&] {
      semaphore.wait();
      through.fetch_add(1);
    });
  for (int i = 0; i < kWaiters - 1; ++i) semaphore.signal();
  ASSERT_TRUE(tests::eventually([&] { return through.load() == kWaiters - 1; }));
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(through.load(), kWaiters - 1) << "a signal let two waiters through";
  semaphore.signal();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(through.load(), kWaiters);
}

// The device monitor's stop signal: each task, between rounds, waits for the
// semaphore with a time-out; the one that gets it passes it on and ends. One
// signal stops every task and leaves the count at 1 for the next start.
TEST(Semaphore, OneSignalPassedOnStopsEveryPollingTask) {
  auto clock = std::make_shared<platform::TestClock>();
  platform::ScopedClock scope(clock);
  Semaphore stop(1);
  stop.wait();  // watching: the count is 0
  auto group = std::make_shared<DispatchGroup>();
  std::atomic<int> rounds{0};
  for (int task = 0; task < 2; ++task)
    DispatchQueue::global()->async(group, [&] {
      for (;;) {
        rounds.fetch_add(1);
        if (stop.waitFor(1s)) {
          stop.signal();
          return;
        }
      }
    });
  ASSERT_TRUE(tests::eventually([&] { return clock->waiters() == 2; }));
  clock->advance(1s);
  ASSERT_TRUE(tests::eventually([&] { return rounds.load() >= 4 && clock->waiters() == 2; }));
  stop.signal();
  ASSERT_TRUE(group->waitFor(30s));
  EXPECT_TRUE(stop.tryWait());
  EXPECT_FALSE(stop.tryWait());
}

}  // namespace
