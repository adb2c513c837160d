/*
 * Checks sleeping, timed waits and elapsed time on the platform clock, mostly with a test clock
 * installed for the scope of one test. The threaded tests spin until the clock counts their
 * threads as waiting and only then advance it. Advancing sooner could let a thread start its wait
 * from the later time and miss its deadline.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(PlatformClock, TestClockWakesSleeperWhenAdvancedPastDeadline) {
  auto tc = std::make_shared<platform::TestClock>();
  platform::ScopedClock scope(tc);
  std::atomic<bool> woke{false};
  std::thread t([&] {
    platform::sleepFor(30s);
    woke = true;
  });
  while (tc->waiters() == 0) std::this_thread::yield();
  tc->advance(29s);
  // A real pause, so that a thread woken wrongly at 29 of 30 seconds has time to set the flag.
  std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(woke);
  tc->advance(1s);
  t.join();
  EXPECT_TRUE(woke);
}

TEST(PlatformClock, WaitTimesOutOnTestClockWithoutRealWaiting) {
  auto tc = std::make_shared<platform::TestClock>();
  platform::ScopedClock scope(tc);
  std::mutex m;
  std::condition_variable cv;
  // Starts true, so only the value returned by the wait can make it false.
  bool result = true;
  std::thread t([&] {
    std::unique_lock<std::mutex> l(m);
    result = platform::waitFor(cv, l, 30s, [] { return false; });
  });
  while (tc->waiters() == 0) std::this_thread::yield();
  tc->advance(30s);
  t.join();
  EXPECT_FALSE(result);
}

TEST(PlatformClock, WaitersOnOneConditionEachWakeAtTheirOwnDeadline) {
  auto tc = std::make_shared<platform::TestClock>();
  platform::ScopedClock scope(tc);
  std::mutex m;
  std::condition_variable cv;
  std::atomic<int> woke{0};
  auto waiter = [&](std::chrono::seconds d, int bit) {
    // d and bit are captured by value because the thread outlives this call's parameters.
    return std::thread([&, d, bit] {
      std::unique_lock<std::mutex> l(m);
      EXPECT_FALSE(platform::waitFor(cv, l, d, [] { return false; }));
      woke |= bit;
    });
  };
  std::thread early = waiter(10s, 1);
  std::thread late = waiter(20s, 2);
  while (tc->waiters() < 2) std::this_thread::yield();
  tc->advance(10s);
  early.join();
  // Each thread sets its own bit: 1 alone after 10 s, then 1 | 2 = 3 after 20 s.
  EXPECT_EQ(woke.load(), 1);
  tc->advance(10s);
  late.join();
  EXPECT_EQ(woke.load(), 3);
}

TEST(PlatformClock, AutoAdvanceMovesTimeOnSleep) {
  auto tc = std::make_shared<platform::TestClock>();
  platform::ScopedClock scope(tc);
  // No second thread advances the clock here, so the sleep itself must move it.
  tc->setAutoAdvance(true);
  auto start = platform::now();
  platform::sleepFor(200ms);
  EXPECT_EQ(platform::now() - start, 200ms);
}

TEST(PlatformClock, ElapsedMicrosecondsSaturatesAtZero) {
  auto t0 = platform::now();
  EXPECT_EQ(platform::elapsedMicroseconds(t0, t0 + 1500us), 1500);
  // The end lies 1 s before the start; the result is 0, not -1000000.
  EXPECT_EQ(platform::elapsedMicroseconds(t0 + 1s, t0), 0);
}

}  // namespace
