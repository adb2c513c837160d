#include "platform/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "platform/dispatch_group.h"
#include "platform/log.h"
#include "platform/run_loop.h"
#include "platform/thread.h"
#include "tests/support/runtime.h"

namespace {

using namespace std::chrono_literals;
using platform::DispatchGroup;
using platform::DispatchQueue;

// A chain of closures on the global queue, each waiting (without limit) for
// the one it posts: with a fixed number of workers the chain deadlocks once
// it is longer than the pool; the elastic pool must start a worker for each.
TEST(DispatchPool, NestedWaitsNeverStarveThePool) {
  constexpr int kDepth = 80;
  std::atomic<int> reached{0};
  std::function<void(int)> step = [&](int level) {
    reached.fetch_add(1);
    if (level == kDepth) return;
    auto inner = std::make_shared<DispatchGroup>();
    DispatchQueue::global()->async(inner, [&step, level] { step(level + 1); });
    inner->wait();
  };
  auto outer = std::make_shared<DispatchGroup>();
  DispatchQueue::global()->async(outer, [&] { step(1); });
  ASSERT_TRUE(outer->waitFor(30s)) << "chain stalled at " << reached.load();
  EXPECT_EQ(reached.load(), kDepth);
}

// Many closures that all block until the last of them has started: every one
// must be running at the same time. Some workers are idle at the start, so
// posting faster than they wake must still start new ones.
TEST(DispatchPool, BlockedClosuresAllRunAtOnce) {
  {
    auto warm = std::make_shared<DispatchGroup>();
    tests::Latch release;
    for (int i = 0; i < 8; ++i) DispatchQueue::global()->async(warm, [&] { release.wait(); });
    ASSERT_TRUE(tests::eventually([] { return platform::dispatchPoolStats().workers >= 8; }));
    release.open();
    ASSERT_TRUE(warm->waitFor(30s));
    // Idle and past their short spin: they now sleep and wake slower than
    // we post.
    ASSERT_TRUE(tests::eventually([] {
      const platform::DispatchPoolStats stats = platform::dispatchPoolStats();
      return stats.idle >= 8 && stats.spinning == 0;
    }));
  }
  constexpr int kCount = 48;
  std::atomic<int> started{0};
  std::atomic<bool> gaveUp{false};
  tests::Latch allStarted;
  auto group = std::make_shared<DispatchGroup>();
  for (int i = 0; i < kCount; ++i)
    DispatchQueue::global()->async(group, [&] {
      if (started.fetch_add(1) + 1 == kCount) allStarted.open();
      if (!allStarted.wait(10s)) gaveUp = true;
    });
  ASSERT_TRUE(group->waitFor(60s));
  EXPECT_FALSE(gaveUp) << "closures waited for others that had not started";
  EXPECT_EQ(started.load(), kCount);
}

TEST(DispatchPool, IdleWorkersRetire) {
  platform::setDispatchPoolIdleTimeout(20ms);
  auto group = std::make_shared<DispatchGroup>();
  tests::Latch release;
  for (int i = 0; i < 8; ++i) DispatchQueue::global()->async(group, [&] { release.wait(); });
  EXPECT_TRUE(tests::eventually([] { return platform::dispatchPoolStats().workers >= 8; }));
  release.open();
  ASSERT_TRUE(group->waitFor(30s));
  EXPECT_TRUE(tests::eventually([] { return platform::dispatchPoolStats().workers == 0; }))
      << platform::dispatchPoolStats().workers << " workers left";
  platform::setDispatchPoolIdleTimeout(10s);
  // A retired pool starts again on demand.
  std::atomic<bool> ran{false};
  auto again = std::make_shared<DispatchGroup>();
  DispatchQueue::global()->async(again, [&] { ran = true; });
  ASSERT_TRUE(again->waitFor(30s));
  EXPECT_TRUE(ran);
}

TEST(SerialQueue, RunsOneAtATimeInPostingOrder) {
  auto queue = DispatchQueue::createSerial("test.order");
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 2000;
  std::vector<std::vector<int>> seen(kProducers);
  std::atomic<int> inFlight{0};
  std::atomic<bool> overlapped{false};
  auto group = std::make_shared<DispatchGroup>();
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i)
        queue->async(group, [&, p, i] {
          if (inFlight.fetch_add(1) != 0) overlapped = true;
          seen[p].push_back(i);  // unsynchronised on purpose: TSan sees any overlap
          inFlight.fetch_sub(1);
        });
    });
  for (auto& t : producers) t.join();
  ASSERT_TRUE(group->waitFor(30s));
  EXPECT_FALSE(overlapped);
  for (int p = 0; p < kProducers; ++p) {
    ASSERT_EQ(seen[p].size(), static_cast<std::size_t>(kPerProducer));
    for (int i = 0; i < kPerProducer; ++i) ASSERT_EQ(seen[p][i], i) << "producer " << p;
  }
}

TEST(SerialQueue, SyncWaitsForEarlierClosuresAndPassesExceptionsOn) {
  auto queue = DispatchQueue::createSerial("test.sync");
  std::vector<int> order;
  tests::Latch gate;
  queue->async([&] {
    gate.wait();
    order.push_back(1);
  });
  // The earlier closure is let go only once the caller waits inside sync.
  std::atomic<pid_t> caller{0};
  std::thread syncing([&] {
    caller = tests::currentThreadId();
    queue->sync([&] { order.push_back(2); });
  });
  ASSERT_TRUE(tests::eventually([&] { return caller != 0 && tests::threadIsSleeping(caller); }));
  gate.open();
  syncing.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_THROW(queue->sync([] { throw std::runtime_error("sync failure"); }), std::runtime_error);
  // The queue still works after a sync threw.
  queue->sync([&] { order.push_back(3); });
  EXPECT_EQ(order.back(), 3);
}

TEST(SerialQueue, IsCurrentOnlyInsideItsClosures) {
  auto a = DispatchQueue::createSerial("test.a");
  auto b = DispatchQueue::createSerial("test.b");
  bool aInA = false, bInA = true, globalInA = true, aInGlobalSync = true;
  a->sync([&] {
    aInA = a->isCurrent();
    bInA = b->isCurrent();
    globalInA = DispatchQueue::global()->isCurrent();
    DispatchQueue::global()->sync([&] { aInGlobalSync = a->isCurrent(); });
  });
  EXPECT_TRUE(aInA);
  EXPECT_FALSE(bInA);
  EXPECT_FALSE(globalInA);
  EXPECT_FALSE(aInGlobalSync);
  EXPECT_FALSE(a->isCurrent());
}

// A sync that would wait for itself, directly or through syncs on other
// threads, is reported instead of deadlocking. Debug builds abort; release
// builds report it and run the work in place.
TEST(DispatchQueues, SyncThatWouldDeadlockIsAProgrammingError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto a = DispatchQueue::createSerial("test.a");
  auto b = DispatchQueue::createSerial("test.b");
  auto mainQueue = DispatchQueue::main();
  struct Case {
    const char* name;
    std::function<void(const platform::Closure&)> nest;
    const char* report;
  };
  const Case cases[] = {
      {"onto its own serial queue", [&](const platform::Closure& w) { a->sync([&] { a->sync(w); }); },
       "sync onto the serial queue \"test.a\" from inside it"},
      {"through another serial queue",
       [&](const platform::Closure& w) { a->sync([&] { b->sync([&] { a->sync(w); }); }); },
       "sync onto the serial queue \"test.a\" from inside it"},
      {"from the main thread through a serial queue",
       [&](const platform::Closure& w) { b->sync([&] { mainQueue->sync(w); }); }, "sync onto the main queue"},
      {"onto the main queue from the main thread", [&](const platform::Closure& w) { mainQueue->sync(w); },
       "sync onto the main queue"},
  };
  ASSERT_TRUE(platform::isMainThread());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ScopedLogCapture capture;
    bool ranInPlace = false;
    EXPECT_DEBUG_DEATH(c.nest([&] { ranInPlace = true; }), c.report);
#ifdef NDEBUG
    EXPECT_TRUE(ranInPlace);
    EXPECT_TRUE(capture.contains(std::string("Programming error: ") + c.report));
#endif
  }
}

TEST(GlobalQueue, SyncRunsOnTheCallingThread) {
  auto caller = std::this_thread::get_id();
  std::thread::id ranOn;
  DispatchQueue::global()->sync([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, caller);
}

// An exception escaping a closure is logged, never reaches std::terminate,
// and the queue goes on with the next closure.
TEST(DispatchQueues, ExceptionInAClosureIsLoggedAndTheQueueGoesOn) {
  struct Case {
    const char* name;
    std::shared_ptr<DispatchQueue> queue;
  };
  const Case cases[] = {
      {"global", DispatchQueue::global()},
      {"serial", DispatchQueue::createSerial("test.throwing")},
      {"main", DispatchQueue::main()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ScopedLogCapture capture;
    std::atomic<bool> after{false};
    auto group = std::make_shared<DispatchGroup>();
    c.queue->async(group, [] { throw std::runtime_error("boom in a closure"); });
    c.queue->async(group, [] { throw 42; });
    c.queue->async(group, [&] { after = true; });
    if (c.queue == DispatchQueue::main()) {
      ASSERT_TRUE(tests::runMainUntil([&] { return after.load(); }));
    }
    ASSERT_TRUE(group->waitFor(30s));  // the throwing closures left the group too
    EXPECT_TRUE(after);
    EXPECT_TRUE(capture.contains("boom in a closure")) << c.name;
    EXPECT_TRUE(capture.contains("unknown exception")) << c.name;
  }
}

TEST(MainQueue, DeliversInPostingOrderOnTheMainThread) {
  ASSERT_TRUE(platform::isMainThread());
  std::vector<int> order;
  bool allOnMain = true;
  bool mainQueueCurrent = true;
  std::thread poster([&] {
    EXPECT_FALSE(platform::isMainThread());
    for (int i = 0; i < 500; ++i)
      DispatchQueue::main()->async([&, i] {
        allOnMain = allOnMain && platform::isMainThread();
        mainQueueCurrent = mainQueueCurrent && DispatchQueue::main()->isCurrent();
        order.push_back(i);
      });
  });
  poster.join();
  ASSERT_TRUE(tests::runMainUntil([&] { return order.size() == 500; }));
  EXPECT_TRUE(allOnMain);
  EXPECT_TRUE(mainQueueCurrent);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(order[i], i);
}

// A closure that runs the main loop (or drains the main queue) itself does
// not get the next closure run inside it.
TEST(MainQueue, DeliveryIsNeverReentrant) {
  std::vector<std::string> events;
  DispatchQueue::main()->async([&] {
    events.push_back("first begins");
    EXPECT_FALSE(platform::drainMainQueue());
    platform::RunLoop::main()->runFor(2ms);
    events.push_back("first ends");
  });
  DispatchQueue::main()->async([&] { events.push_back("second"); });
  ASSERT_TRUE(tests::runMainUntil([&] { return events.size() == 3; }));
  EXPECT_EQ(events, (std::vector<std::string>{"first begins", "first ends", "second"}));
}

TEST(MainQueue, SyncFromAnotherThreadRunsOnTheMainThread) {
  std::atomic<bool> done{false};
  bool onMain = false;
  std::thread caller([&] {
    DispatchQueue::main()->sync([&] { onMain = platform::isMainThread(); });
    done = true;
  });
  EXPECT_TRUE(tests::runMainUntil([&] { return done.load(); }));
  caller.join();
  EXPECT_TRUE(onMain);
}

// The hook through which another event loop (the app's GLib main context)
// drives the main queue.
TEST(MainLoopDriver, IsWokenForNewWorkAndDrainRunsIt) {
  struct CountingDriver : platform::MainLoopDriver {
    std::atomic<int> wakeUps{0};
    void wakeUp() override { wakeUps.fetch_add(1); }
  };
  auto driver = std::make_shared<CountingDriver>();
  auto previous = platform::setMainLoopDriver(driver);
  int baseline = driver->wakeUps.load();
  std::vector<int> ran;
  std::thread poster([&] {
    DispatchQueue::main()->async([&] { ran.push_back(1); });
    DispatchQueue::main()->async([&] { ran.push_back(2); });
  });
  poster.join();
  EXPECT_GE(driver->wakeUps.load(), baseline + 2);
  bool drainedOffMain = true;
  std::thread([&] { drainedOffMain = platform::drainMainQueue(); }).join();
  EXPECT_FALSE(drainedOffMain);
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(platform::drainMainQueue());
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_FALSE(platform::drainMainQueue());

  // Timers of the main loop are reported to the driver and fired by drains.
  EXPECT_EQ(platform::mainLoopNextFireDate(), platform::TimePoint::max());
  int fired = 0;
  auto timer = platform::Timer::scheduled(
      1ms, false, [&](platform::Timer&) { ++fired; }, platform::RunLoop::main());
  EXPECT_EQ(platform::mainLoopNextFireDate(), timer->fireDate());
  ASSERT_TRUE(tests::eventually([&] { return platform::now() >= timer->fireDate(); }));
  EXPECT_TRUE(platform::drainMainQueue());
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(platform::mainLoopNextFireDate(), platform::TimePoint::max());
  platform::setMainLoopDriver(previous);
}

// A closure that runs another event loop cannot drain the main queue (the
// drain refuses to nest); work posted meanwhile must not be stranded once
// the closure returns: the driver is asked for another turn.
TEST(MainLoopDriver, IsWokenAgainForWorkRefusedByANestedDrain) {
  struct CountingDriver : platform::MainLoopDriver {
    std::atomic<int> wakeUps{0};
    void wakeUp() override { wakeUps.fetch_add(1); }
  };
  auto driver = std::make_shared<CountingDriver>();
  auto previous = platform::setMainLoopDriver(driver);
  std::vector<std::string> ran;
  int wakeUpsWhenPosted = 0;
  DispatchQueue::main()->async([&] {
    ran.push_back("outer");
    DispatchQueue::main()->async([&] { ran.push_back("posted meanwhile"); });
    wakeUpsWhenPosted = driver->wakeUps.load();
    EXPECT_FALSE(platform::drainMainQueue());  // the nested event loop's turn
  });
  EXPECT_TRUE(platform::drainMainQueue());
  EXPECT_EQ(ran, (std::vector<std::string>{"outer"}));
  EXPECT_GT(driver->wakeUps.load(), wakeUpsWhenPosted);
  EXPECT_TRUE(platform::drainMainQueue());
  EXPECT_EQ(ran, (std::vector<std::string>{"outer", "posted meanwhile"}));
  platform::setMainLoopDriver(previous);
}

TEST(MainLoopThread, DesignatesItsThreadAsMainAndRunsTheMainQueue) {
  auto testThread = std::this_thread::get_id();
  {
    platform::MainLoopThread mainLoop;
    EXPECT_FALSE(platform::isMainThread());
    std::thread::id ranOn;
    bool onMain = false;
    DispatchQueue::main()->sync([&] {
      ranOn = std::this_thread::get_id();
      onMain = platform::isMainThread();
    });
    EXPECT_NE(ranOn, testThread);
    EXPECT_TRUE(onMain);
    std::atomic<int> count{0};
    auto group = std::make_shared<DispatchGroup>();
    for (int i = 0; i < 100; ++i) DispatchQueue::main()->async(group, [&] { count.fetch_add(1); });
    ASSERT_TRUE(group->waitFor(30s));
    EXPECT_EQ(count.load(), 100);
  }
  EXPECT_TRUE(platform::isMainThread());
  EXPECT_EQ(platform::mainThreadId(), testThread);
  // No stop request is left behind for the next run of the main loop.
  bool ran = false;
  DispatchQueue::main()->async([&] { ran = true; });
  EXPECT_TRUE(tests::runMainUntil([&] { return ran; }));
}

}  // namespace
