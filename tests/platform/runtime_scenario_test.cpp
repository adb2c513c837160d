// The runtime used the way the device monitor uses it: the port opened on
// the main thread for a caller on a background thread, two polling tasks on
// the global queue in one group that only try the monitor's recursive lock,
// callbacks sent to the main queue, and the stop signal given and waited for
// on the main thread.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/dispatch.h"
#include "platform/dispatch_group.h"
#include "platform/lock.h"
#include "platform/semaphore.h"
#include "platform/thread.h"
#include "tests/support/runtime.h"

namespace {

using namespace std::chrono_literals;
using platform::DispatchGroup;
using platform::DispatchQueue;

TEST(RuntimeScenario, PollingTasksReportOnTheMainQueueAndStopFromTheMainThread) {
  platform::MainLoopThread mainLoop;
  platform::RecursiveLock lock;
  platform::Semaphore stop(1);
  auto tasks = std::make_shared<DispatchGroup>();
  std::atomic<int> rounds{0};
  std::atomic<int> refused{0};  // polling rounds that found the lock taken
  std::vector<int> delivered;  // touched on the main thread only
  bool openedOnMain = false;

  auto connected = std::make_shared<DispatchGroup>();
  DispatchQueue::global()->async(connected, [&] {
    auto open = std::make_shared<DispatchGroup>();
    DispatchQueue::main()->async(open, [&] { openedOnMain = platform::isMainThread(); });
    open->wait();
    stop.wait();
    for (int task = 0; task < 2; ++task)
      DispatchQueue::global()->async(tasks, [&] {
        for (;;) {
          if (lock.tryLock()) {
            int round = rounds.fetch_add(1);
            DispatchQueue::main()->async([&delivered, round] { delivered.push_back(round); });
            lock.unlock();
          } else {
            refused.fetch_add(1);
          }
          if (stop.waitFor(5ms)) {
            stop.signal();
            return;
          }
        }
      });
  });
  ASSERT_TRUE(connected->waitFor(30s));
  EXPECT_TRUE(openedOnMain);
  ASSERT_TRUE(tests::eventually([&] { return rounds.load() >= 10; }));

  {
    // A print job borrows the port: polling pauses while it holds the lock.
    std::lock_guard<platform::RecursiveLock> job(lock);
    int before = rounds.load();
    // Both tasks come round a few times and find the lock taken.
    const int refusedBefore = refused.load();
    ASSERT_TRUE(tests::eventually([&] { return refused.load() >= refusedBefore + 6; }));
    EXPECT_EQ(rounds.load(), before);
  }
  ASSERT_TRUE(tests::eventually([&] { return rounds.load() >= 20; }));

  DispatchQueue::main()->sync([&] {
    stop.signal();
    tasks->wait();
  });
  EXPECT_TRUE(stop.tryWait()) << "the stop signal is back at 1";
  EXPECT_FALSE(stop.tryWait());

  std::vector<int> seen;
  DispatchQueue::main()->sync([&] { seen = delivered; });
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(rounds.load()));
  for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], static_cast<int>(i));
}

}  // namespace
