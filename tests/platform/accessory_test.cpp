/*
 * Tests the accessory manager, its sessions and their streams against an in-memory backend that
 * echoes what it is sent. A test attaches accessories made by printer(), opens a session for one
 * of their protocols and looks at the bytes, notifications or refusals that come back. The manager
 * is a singleton shared by the whole process, so the fixture detaches what a test leaves behind
 * and empties the main queue. Notifications travel over that queue, so a test has to run it before
 * looking at what arrived.
 */
#include "platform/accessory.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "platform/dispatch.h"
#include "platform/notification_center.h"
#include "tests/support/runtime.h"

namespace {

using platform::AccessoryDescriptor;
using platform::EAAccessory;
using platform::EAAccessoryManager;
using platform::EASession;

// Echoes what is written, up to a room of `room` bytes not yet read back.
class EchoBackend final : public platform::AccessoryBackend {
 public:
  // The queue of echoed bytes belongs to the link, while room and the count of closings live on
  // the backend, which must outlive its links.
  struct Link final : platform::AccessoryLink {
    explicit Link(EchoBackend& b) : backend(b) {}
    // Takes what fits and returns that count: with room for 8 and 3 bytes waiting, a write of 12
    // takes 5. The subtraction is unsigned, so room must not be set below the bytes already
    // waiting.
    long write(const std::uint8_t* bytes, std::size_t length) override {
      const std::size_t n = std::min(length, backend.room - echo.size());
      echo.insert(echo.end(), bytes, bytes + n);
      return static_cast<long>(n);
    }
    // Removes up to length bytes from the front, oldest first. An empty queue gives 0, which means
    // nothing yet rather than an error.
    long read(std::uint8_t* buffer, std::size_t length) override {
      const std::size_t n = std::min(length, echo.size());
      std::copy_n(echo.begin(), n, buffer);
      echo.erase(echo.begin(), echo.begin() + static_cast<long>(n));
      return static_cast<long>(n);
    }
    bool hasSpaceAvailable() override { return echo.size() < backend.room; }
    bool hasBytesAvailable() override { return !echo.empty(); }
    // Counts closings, so that a test can see a released session close its link.
    void close() override { ++backend.closed; }
    EchoBackend& backend;
    std::deque<std::uint8_t> echo;
  };
  std::unique_ptr<platform::AccessoryLink> openLink(const EAAccessory&, const std::string&) override {
    // A null link is how a backend turns a session down.
    if (refuse) return nullptr;
    return std::make_unique<Link>(*this);
  }
  std::size_t room = 8;
  bool refuse = false;
  int closed = 0;
};

AccessoryDescriptor printer(std::string name) {
  AccessoryDescriptor d;
  d.name = std::move(name);
  d.manufacturer = "Maker";
  d.modelNumber = "M1";
  d.macAddress = "00:11:22:33:44:55";
  // The printer protocol stands second, so opening a session for it depends on more than the first
  // entry.
  d.protocolStrings = {"org.other", platform::kPrinterAccessoryProtocol};
  return d;
}

class AccessoryLayer : public ::testing::Test {
 protected:
  void TearDown() override {
    // The loop walks a snapshot, so detaching inside it does not disturb the iteration.
    for (auto& a : manager.connectedAccessories()) manager.detach(a);
    // Let the posted notifications run before the next test.
    while (platform::drainMainQueue()) {
    }
  }
  EAAccessoryManager& manager = EAAccessoryManager::sharedAccessoryManager();
  std::shared_ptr<EchoBackend> backend = std::make_shared<EchoBackend>();
};

TEST_F(AccessoryLayer, ConnectedAccessoriesIsASnapshotInAttachOrder) {
  auto a = manager.attach(backend, printer("A"));
  auto b = manager.attach(backend, printer("B"));
  const auto snapshot = manager.connectedAccessories();
  ASSERT_EQ(snapshot.size(), 2U);
  EXPECT_EQ(snapshot[0]->name(), "A");
  EXPECT_EQ(snapshot[1]->name(), "B");
  EXPECT_NE(a->connectionID(), b->connectionID());
  manager.detach(a);
  // The list is a copy but its accessories are shared: the snapshot keeps its two entries, and the
  // detached one reports that it is gone.
  EXPECT_EQ(snapshot.size(), 2U);
  EXPECT_FALSE(snapshot[0]->isConnected());
  ASSERT_EQ(manager.connectedAccessories().size(), 1U);
  EXPECT_EQ(manager.connectedAccessories()[0], b);
  // The description carries what the MAC address and USB rules read.
  EXPECT_NE(b->description().find("macAddress: 00:11:22:33:44:55"), std::string::npos);
  EXPECT_NE(b->description().find("modelNumber: M1\n"), std::string::npos);
}

TEST_F(AccessoryLayer, NotificationsArriveOnMainWithTheAccessoryWhileRegistrationsLast) {
  std::vector<std::pair<std::string, std::shared_ptr<EAAccessory>>> seen;
  bool allOnMain = true;
  auto& center = platform::NotificationCenter::defaultCenter();
  // Writes to seen without a lock. That holds because delivery is expected on the main thread,
  // which is also the thread that reads it.
  auto record = [&](const platform::Notification& n) {
    allOnMain = allOnMain && platform::isMainThread();
    auto* a = n.info<std::shared_ptr<EAAccessory>>(platform::EAAccessoryKey);
    seen.emplace_back(n.name, a ? *a : nullptr);
  };
  platform::ScopedObserver c(center, center.addObserver(platform::EAAccessoryDidConnectNotification, nullptr, record));
  platform::ScopedObserver d(center,
                             center.addObserver(platform::EAAccessoryDidDisconnectNotification, nullptr, record));

  // Unregistered: nothing is posted.
  auto quiet = manager.attach(backend, printer("quiet"));
  // Emptying the queue first gives the check below its meaning: a notification posted by mistake
  // would have arrived by then.
  while (platform::drainMainQueue()) {
    }
  EXPECT_TRUE(seen.empty());

  // Two registrations (an old and a new monitor); the old one's late
  // unregister leaves the new one's in place.
  manager.registerForLocalNotifications();
  manager.registerForLocalNotifications();
  // Registrations are counted, so two less one leaves one and the attach and detach below are
  // still posted.
  manager.unregisterForLocalNotifications();
  std::shared_ptr<EAAccessory> loud;
  // Each thread is joined before the next starts, which fixes the order of the two notifications
  // and has them raised off the main thread.
  std::thread([&] { loud = manager.attach(backend, printer("loud")); }).join();
  std::thread([&] { manager.detach(loud); }).join();
  ASSERT_TRUE(tests::runMainUntil([&] { return seen.size() == 2; }));
  EXPECT_TRUE(allOnMain);
  EXPECT_EQ(seen[0].first, platform::EAAccessoryDidConnectNotification);
  EXPECT_EQ(seen[0].second, loud);
  EXPECT_EQ(seen[1].first, platform::EAAccessoryDidDisconnectNotification);
  EXPECT_EQ(seen[1].second, loud);

  manager.unregisterForLocalNotifications();
  // The count stays at 0 here. Were it to fall below, the next single registration would not
  // switch notifications on again.
  manager.unregisterForLocalNotifications();  // one too many: ignored
  EXPECT_FALSE(manager.isRegisteredForLocalNotifications());
  manager.registerForLocalNotifications();
  EXPECT_TRUE(manager.isRegisteredForLocalNotifications());
  manager.unregisterForLocalNotifications();
  manager.detach(quiet);
}

TEST_F(AccessoryLayer, SessionsAreRefusedForAWrongProtocolASecondSessionOrARefusingAccessory) {
  auto a = manager.attach(backend, printer("A"));
  EXPECT_EQ(EASession::initWithAccessory(a, "org.unknown"), nullptr);
  EXPECT_EQ(EASession::initWithAccessory(nullptr, platform::kPrinterAccessoryProtocol), nullptr);
  auto first = EASession::initWithAccessory(a, platform::kPrinterAccessoryProtocol);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(EASession::initWithAccessory(a, platform::kPrinterAccessoryProtocol), nullptr);
  // Dropping the last reference ends the session, closes its link and frees the accessory for
  // another session.
  first.reset();
  EXPECT_EQ(backend->closed, 1);
  auto again = EASession::initWithAccessory(a, platform::kPrinterAccessoryProtocol);
  EXPECT_NE(again, nullptr);
  again.reset();
  // The accessory is still attached and has no session, so the null can only come from the
  // backend's refusal.
  backend->refuse = true;
  EXPECT_EQ(EASession::initWithAccessory(a, platform::kPrinterAccessoryProtocol), nullptr);
  backend->refuse = false;
  manager.detach(a);
  EXPECT_EQ(EASession::initWithAccessory(a, platform::kPrinterAccessoryProtocol), nullptr);
}

TEST_F(AccessoryLayer, StreamsMoveBytesWithoutARunLoopAndFailOnceTheAccessoryIsGone) {
  auto a = manager.attach(backend, printer("A"));
  auto session = EASession::initWithAccessory(a, platform::kPrinterAccessoryProtocol);
  ASSERT_NE(session, nullptr);
  auto& out = session->outputStream();
  auto& in = session->inputStream();
  const std::uint8_t data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // A stream that is not open gives -1, unlike a full link, which gives 0.
  EXPECT_EQ(out.write(data, 3), -1) << "not open yet";
  out.open();
  in.open();
  // A partial write: the link's room is 8 bytes; then it is full.
  EXPECT_TRUE(out.hasSpaceAvailable());
  EXPECT_EQ(out.write(data, sizeof data), 8);
  EXPECT_FALSE(out.hasSpaceAvailable());
  // Offers the four bytes left over. The full link takes none, and this counts as no failure.
  EXPECT_EQ(out.write(data + 8, 4), 0);
  std::uint8_t got[16] = {};
  EXPECT_TRUE(in.hasBytesAvailable());
  EXPECT_EQ(in.read(got, 5), 5);
  EXPECT_EQ(in.read(got + 5, 16), 3);
  EXPECT_EQ(std::vector<std::uint8_t>(got, got + 8), std::vector<std::uint8_t>(data, data + 8));
  EXPECT_FALSE(in.hasBytesAvailable());
  // A drained stream gives 0 while the accessory is attached; after the detach below the same call
  // gives -1.
  EXPECT_EQ(in.read(got, 16), 0);

  manager.detach(a);
  EXPECT_FALSE(out.hasSpaceAvailable());
  EXPECT_EQ(out.write(data, 1), -1);
  EXPECT_EQ(in.read(got, 1), -1);
  EXPECT_EQ(out.streamStatus(), platform::StreamStatus::Error);
  // Closing still works on a failed stream and moves its status from Error to Closed.
  out.close();
  EXPECT_EQ(out.streamStatus(), platform::StreamStatus::Closed);
}

}  // namespace
