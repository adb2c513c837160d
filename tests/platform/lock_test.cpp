/*
 * Exercises the plain and the recursive lock: exclusion between threads, retaking by the holder,
 * waiting up to a deadline, and unlocking without holding. Whether a lock is free is always asked
 * from a second thread, since the holder of a recursive lock would get it again. Deadlines run on
 * a test clock, which the test moves only once the other thread is seen waiting.
 */
#include "platform/lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "platform/log.h"
#include "tests/support/runtime.h"

namespace {

using namespace std::chrono_literals;

// Tells whether another thread could take the lock now, and leaves it as it was: a lock that was
// obtained is released on the same thread that took it. The async launch policy matters, since a
// deferred call would run on the caller's own thread.
template <typename L>
bool tryLockFromAnotherThread(L& lock) {
  return std::async(std::launch::async, [&] {
           bool got = lock.tryLock();
           if (got) lock.unlock();
           return got;
         })
      .get();
}

TEST(Lock, ExcludesOtherThreadsAndTryLockDoesNotWait) {
  platform::Lock lock;
  EXPECT_TRUE(lock.tryLock());
  EXPECT_FALSE(lock.tryLock()) << "a plain lock is not recursive";
  EXPECT_FALSE(tryLockFromAnotherThread(lock));
  lock.unlock();
  EXPECT_TRUE(tryLockFromAnotherThread(lock));

  long counter = 0;  // unsynchronised but for the lock: TSan checks it
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        std::lock_guard<platform::Lock> g(lock);
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  // 4 threads times 2000 rounds. Two increments overlapping would lose one and leave the count
  // short.
  EXPECT_EQ(counter, 8000);
}

// The device monitor's lock: the holder may take it again; a polling round
// on another thread only tries and skips while it is held, at any depth.
TEST(RecursiveLock, HolderRetakesAndOthersOnlyGetItWhenFullyReleased) {
  platform::RecursiveLock lock;
  lock.lock();
  EXPECT_TRUE(lock.tryLock());
  lock.lock();
  EXPECT_TRUE(lock.isHeldByCurrentThread());
  // lock, tryLock and lock above make a depth of 3, so the lock must stay closed to others until
  // the third unlock.
  for (int depth = 3; depth > 0; --depth) {
    EXPECT_FALSE(tryLockFromAnotherThread(lock)) << "depth " << depth;
    lock.unlock();
  }
  EXPECT_FALSE(lock.isHeldByCurrentThread());
  EXPECT_TRUE(tryLockFromAnotherThread(lock));
}

TEST(Locks, LockBeforeGivesUpAtItsDeadlineOnTheTestClock) {
  auto clock = std::make_shared<platform::TestClock>();
  platform::ScopedClock scope(clock);
  platform::Lock plain;
  platform::RecursiveLock recursive;
  // Lets one sequence serve both lock types, which share no base here. The test thread holds and
  // releases; lockBeforeElsewhere runs on a second thread and gives back what it obtained.
  struct Case {
    const char* name;
    std::function<void()> holdHere;
    std::function<bool(platform::TimePoint)> lockBeforeElsewhere;
    std::function<void()> releaseHere;
  };
  const Case cases[] = {
      {"plain", [&] { plain.lock(); },
       [&](platform::TimePoint d) {
         bool got = plain.lockBefore(d);
         if (got) plain.unlock();
         return got;
       },
       [&] { plain.unlock(); }},
      {"recursive", [&] { recursive.lock(); },
       [&](platform::TimePoint d) {
         bool got = recursive.lockBefore(d);
         if (got) recursive.unlock();
         return got;
       },
       [&] { recursive.unlock(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.holdHere();
    auto deadline = platform::now() + 10s;
    auto timedOut = std::async(std::launch::async, [&] { return c.lockBeforeElsewhere(deadline); });
    // Moving the clock before the other thread waits would let it find its deadline already past,
    // without testing the wait.
    ASSERT_TRUE(tests::eventually([&] { return clock->waiters() == 1; }));
    clock->advance(10s);
    EXPECT_FALSE(timedOut.get());
    auto obtained = std::async(std::launch::async, [&] { return c.lockBeforeElsewhere(platform::now() + 10s); });
    // The clock stands still from here on, so success can only come from the release below, not
    // from time passing.
    ASSERT_TRUE(tests::eventually([&] { return clock->waiters() == 1; }));
    c.releaseHere();
    EXPECT_TRUE(obtained.get());
  }
}

TEST(Locks, UnlockingALockNotHeldIsAProgrammingError) {
  // This style runs the death statement in a freshly started process instead of a plain fork,
  // which matters because the second statement starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  platform::ScopedLogCapture capture;
  platform::Lock plain("port lock");
  platform::RecursiveLock recursive;
  // In a debug build the statement must die with this message; with NDEBUG it is simply executed,
  // and the checks under the #ifdef look at what it left behind.
  EXPECT_DEBUG_DEATH(plain.unlock(), "lock that is not held \\(port lock\\)");
  recursive.lock();
  EXPECT_DEBUG_DEATH(std::async(std::launch::async, [&] { recursive.unlock(); }).get(),
                     "recursive lock by a thread that does not hold it");
#ifdef NDEBUG
  // Ignored: the lock is still free, and the recursive one still held here.
  EXPECT_TRUE(plain.tryLock());
  plain.unlock();
  EXPECT_TRUE(recursive.isHeldByCurrentThread());
#endif
  // Needed in both builds: in a debug build the deaths happened in child processes, so this
  // process still holds the lock.
  recursive.unlock();
}

}  // namespace
