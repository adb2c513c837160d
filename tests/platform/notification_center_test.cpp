/*
 * Checks how posts reach observers and what removal guarantees. A post calls the matching
 * observers on the posting thread before it returns, except those registered with a queue, which
 * run there later. Once removeObserver has returned to another thread, no call of that observer is
 * running or will start, so its state may be freed. The threaded tests use latches and thread
 * states to bring about the interleaving they need.
 */
#include "platform/notification_center.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <vector>

#include "platform/dispatch.h"
#include "platform/dispatch_group.h"
#include "platform/log.h"
#include "tests/support/runtime.h"

namespace {

using namespace std::chrono_literals;
using platform::Notification;
using platform::NotificationCenter;

// An empty name matches each name and a null sender matches any sender, but an observer bound to
// senderA does not hear a post without a sender.
TEST(NotificationCenter, DeliversToMatchingObserversInOrderOnThePostingThread) {
  NotificationCenter center;
  int senderA = 0, senderB = 0;
  std::vector<std::string> calls;
  std::thread::id poster;
  bool allOnPoster = true;
  // who is copied into the returned callback because this parameter is gone by the time a post
  // calls it. The rest is captured by reference and outlives the posts.
  auto record = [&](std::string who) {
    return [&, who](const Notification& n) {
      // Keeps the first failure: once false, it stays false through later calls.
      allOnPoster = allOnPoster && std::this_thread::get_id() == poster;
      calls.push_back(who + ":" + n.name);
    };
  };
  // The order of registration is the expected order of delivery, so "every name" comes before
  // "other name" when Disconnect is posted.
  center.addObserver("Connect", nullptr, record("any sender"));
  center.addObserver("Connect", &senderA, record("from A"));
  center.addObserver("", nullptr, record("every name"));
  center.addObserver("Disconnect", nullptr, record("other name"));

  struct Case {
    const char* name;
    const void* sender;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"Connect", &senderA, {"any sender:Connect", "from A:Connect", "every name:Connect"}},
      {"Connect", &senderB, {"any sender:Connect", "every name:Connect"}},
      {"Connect", nullptr, {"any sender:Connect", "every name:Connect"}},
      {"Disconnect", &senderA, {"every name:Disconnect", "other name:Disconnect"}},
      {"Unknown", nullptr, {"every name:Unknown"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    // Each round posts from a new thread, so an observer running on any fixed thread would be
    // caught. The join orders the accesses to calls and poster, which have no lock.
    std::thread t([&] {
      poster = std::this_thread::get_id();
      center.post(c.name, c.sender);
      // Synchronous: everything was delivered before post returned.
      EXPECT_EQ(calls, c.expected);
    });
    t.join();
  }
  EXPECT_TRUE(allOnPoster);
}

TEST(NotificationCenter, CarriesUserInfo) {
  NotificationCenter center;
  struct Accessory {
    std::string name;
  };
  std::string seen;
  // Starts as a non-null marker that is never dereferenced. Ending up null proves that the
  // observer ran and that asking for the wrong type gave null.
  const int* wrongType = reinterpret_cast<const int*>(1);
  center.addObserver("AccessoryDidConnect", nullptr, [&](const Notification& n) {
    // info returns a pointer to the stored value, here itself a shared_ptr, hence the double
    // dereference.
    if (auto* a = n.info<std::shared_ptr<Accessory>>("accessory")) seen = (*a)->name;
    wrongType = n.info<int>("accessory");
  });
  center.post("AccessoryDidConnect", nullptr, {{"accessory", std::make_shared<Accessory>(Accessory{"Printer1"})}});
  EXPECT_EQ(seen, "Printer1");
  EXPECT_EQ(wrongType, nullptr);
}

// Observers run outside the centre's lock: they can post, add and remove
// (themselves included) without deadlock. Changes take effect from the next
// post.
TEST(NotificationCenter, ObserversMayChangeTheCentreWhileCalled) {
  NotificationCenter center;
  std::vector<std::string> calls;
  // The callback captures both tokens by reference, because its own token is only known after
  // addObserver returns.
  platform::ObserverToken self = 0, late = 0;
  self = center.addObserver("Tick", nullptr, [&](const Notification&) {
    calls.push_back("self");
    // A removal waits for calls running on other threads, but here it must return at once, or the
    // observer would wait for itself.
    center.removeObserver(self);
    late = center.addObserver("Tick", nullptr, [&](const Notification&) { calls.push_back("late"); });
    center.post("Echo");
  });
  center.addObserver("Echo", nullptr, [&](const Notification&) { calls.push_back("echo"); });
  center.post("Tick");
  // The first post runs "self", which posts "Echo" from inside its call, and that is delivered
  // before it returns. "late" was added during the post and is first heard in the second one.
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "echo"}));
  calls.clear();
  center.post("Tick");
  EXPECT_EQ(calls, (std::vector<std::string>{"late"}));
  center.removeObserver(late);
  center.removeObserver(late);  // unknown by now: ignored
  center.removeObserver(0);
}

TEST(NotificationCenter, ExceptionInAnObserverIsLoggedAndTheOthersStillRun) {
  platform::ScopedLogCapture capture;
  NotificationCenter center;
  bool second = false;
  center.addObserver("Event", nullptr, [](const Notification&) { throw std::runtime_error("observer failed"); });
  // Registered after the throwing observer, so it only runs if the exception does not cut the
  // delivery short.
  center.addObserver("Event", nullptr, [&](const Notification&) { second = true; });
  center.post("Event");
  EXPECT_TRUE(second);
  EXPECT_TRUE(capture.contains("observer failed"));
}

// removeObserver does not return while a call of the observer is still
// running on another thread.
TEST(NotificationCenter, RemovalWaitsForACallInProgressElsewhere) {
  NotificationCenter center;
  tests::Latch inCall, release;
  std::atomic<bool> callFinished{false};
  auto token = center.addObserver("Slow", nullptr, [&](const Notification&) {
    inCall.open();
    release.wait();
    callFinished = true;
  });
  std::thread poster([&] { center.post("Slow"); });
  ASSERT_TRUE(inCall.wait());
  // Zero until the removing thread has started; then its id, with which the test can see that
  // thread asleep.
  std::atomic<pid_t> remover{0};
  auto removal = std::async(std::launch::async, [&] {
    remover = tests::currentThreadId();
    center.removeObserver(token);
    // Read right after the removal returns: false here would mean it came back during the call.
    return callFinished.load();
  });
  // The remover blocks, and is still blocked, while the call runs.
  ASSERT_TRUE(tests::eventually([&] { return remover != 0 && tests::threadIsSleeping(remover); }));
  EXPECT_EQ(removal.wait_for(0s), std::future_status::timeout);
  release.open();
  EXPECT_TRUE(removal.get()) << "removal returned while the observer was still running";
  poster.join();
  center.post("Slow");  // no longer observed
}

// Observers whose state is freed right after their removal, while another
// thread posts without pause: with the address sanitizer a call that
// outlives its removal is a use after free, and every call that starts
// after its removal returned is counted.
TEST(NotificationCenter, RemovalIsSafeAgainstAConcurrentPost) {
  NotificationCenter center;
  std::atomic<bool> stop{false};
  std::atomic<int> callsAfterRemoval{0};
  std::atomic<int> calls{0};
  std::thread poster([&] {
    while (!stop.load()) center.post("Poll");
  });
  for (int i = 0; i < 300; ++i) {
    auto state = std::make_unique<std::vector<int>>(16, i);
    auto removed = std::make_shared<std::atomic<bool>>(false);
    // The state is a bare pointer, so the observer does not keep it alive, while the flag is
    // shared, so that even a call that comes too late can still read it and be counted.
    auto token = center.addObserver("Poll", nullptr, [&, raw = state.get(), removed](const Notification&) {
      if (removed->load()) callsAfterRemoval.fetch_add(1);
      calls.fetch_add(1);
      (*raw)[0] += 1;
      (*raw)[15] = (*raw)[0];
    });
    // Let the poster reach this observer at least once before it goes.
    const int before = calls.load();
    // Without this wait, most observers could be gone before the poster ever met them, and the
    // race would not be exercised.
    ASSERT_TRUE(tests::eventually([&] { return calls.load() > before; }));
    center.removeObserver(token);
    // Set only after the removal has returned. Set earlier, it would count calls that are still
    // allowed to finish.
    removed->store(true);
    state.reset();
  }
  stop = true;
  poster.join();
  EXPECT_EQ(callsAfterRemoval.load(), 0);
}

TEST(NotificationCenter, QueueObserverRunsOnItsQueueAndNotAfterRemoval) {
  NotificationCenter center;
  auto queue = platform::DispatchQueue::createSerial("test.observer");
  std::atomic<int> calls{0};
  std::atomic<bool> onQueue{false};
  std::string name;
  auto token = center.addObserver("Queued", nullptr, queue, [&](const Notification& n) {
    onQueue = queue->isCurrent();
    name = n.name;
    calls.fetch_add(1);
  });
  center.post("Queued");
  // The queue is serial, so an empty block run with sync returns only after the delivery queued
  // before it. That also makes the plain string name readable here.
  queue->sync([] {});
  EXPECT_EQ(calls.load(), 1);
  EXPECT_TRUE(onQueue);
  EXPECT_EQ(name, "Queued");

  // A delivery queued before the removal is dropped.
  tests::Latch gate;
  // Holds the queue, so the next delivery is still waiting behind this block when the observer is
  // removed. The removal must not wait for it, since the gate opens only afterwards.
  queue->async([&] { gate.wait(); });
  center.post("Queued");
  center.removeObserver(token);
  gate.open();
  queue->sync([] {});
  EXPECT_EQ(calls.load(), 1);
}

TEST(ScopedObserver, RemovesItsObserverAtScopeEnd) {
  NotificationCenter center;
  int calls = 0;
  {
    platform::ScopedObserver observer(center, center.addObserver("E", nullptr, [&](const Notification&) { ++calls; }));
    center.post("E");
    // The move hands over the registration: the observer must hear the next post once, and the
    // moved-from object must not remove it a second time. That gives 2 calls, with none after the
    // scope.
    platform::ScopedObserver moved(std::move(observer));
    center.post("E");
  }
  center.post("E");
  EXPECT_EQ(calls, 2);
}

}  // namespace
