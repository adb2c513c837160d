// What every accessory backend must keep, as one table run on the simulator
// and on the USB backend over a fake tree with a pty.

#include <gtest/gtest.h>

#include <functional>

#include "platform/accessory.h"
#include "platform/dispatch.h"
#include "platform/notification_center.h"
#include "platform/usb_printer_backend.h"
#include "tests/support/runtime.h"
#include "tests/support/usb_fake_tree.h"
#include "tools/accessory/accessory_simulator.h"

namespace {

using platform::EAAccessory;
using platform::EAAccessoryManager;
using platform::EASession;

// One backend under test, installed while the harness lives.
class Harness {
 public:
  // The manager is shared by the whole process, so a backend left in it would reach the next test.
  // The destructor is virtual because tests hold harnesses through unique_ptr<Harness>.
  virtual ~Harness() { EAAccessoryManager::sharedAccessoryManager().setBackend(nullptr); }
  virtual std::shared_ptr<EAAccessory> attach(const std::string& name) = 0;
  virtual void detach(const std::shared_ptr<EAAccessory>& accessory) = 0;
  // The accessory's next session is refused.
  virtual void refuse(const std::shared_ptr<EAAccessory>& accessory) = 0;
  // The stream's link stops taking bytes.
  virtual void stall(const std::shared_ptr<EAAccessory>& accessory, platform::OutputStream& out) = 0;
};

class SimulatorHarness final : public Harness {
 public:
  // The member's initializer has already run when this body starts, so simulator_ is set before it
  // is installed.
  SimulatorHarness() { EAAccessoryManager::sharedAccessoryManager().setBackend(simulator_); }
  std::shared_ptr<EAAccessory> attach(const std::string& name) override {
    return simulator_->attach(tools::AccessorySimulator::printerDescriptor(name, "DOR100"),
                              tools::AccessorySimulator::makePrinter());
  }
  void detach(const std::shared_ptr<EAAccessory>& accessory) override { simulator_->detach(accessory); }
  void refuse(const std::shared_ptr<EAAccessory>& accessory) override { simulator_->setRefuseSessions(accessory, true); }
  // The stream is not needed here: the simulator stalls the link by accessory.
  void stall(const std::shared_ptr<EAAccessory>& accessory, platform::OutputStream&) override {
    tools::LinkFaults faults;
    faults.stalled = true;
    simulator_->setFaults(accessory, faults);
  }

 private:
  std::shared_ptr<tools::AccessorySimulator> simulator_ = std::make_shared<tools::AccessorySimulator>();
};

// Drives the real USB backend over a fake class and device tree, with a pty slave behind each
// printer node. Changes to the tree reach the accessory list through the explicit rescan() calls.
class UsbHarness final : public Harness {
 public:
  UsbHarness() {
    platform::UsbPrinterSettings settings;
    settings.classRoot = tree_.classRoot();
    settings.deviceRoot = tree_.deviceRoot();
    // An hour is far longer than a test, so no periodic rescan gets between a change to the tree
    // and the check that follows it.
    settings.rescanInterval = std::chrono::hours(1);
    backend_ = std::make_shared<platform::UsbPrinterBackend>(settings);
    EAAccessoryManager::sharedAccessoryManager().setBackend(backend_);
  }
  std::shared_ptr<EAAccessory> attach(const std::string& name) override {
    // ptys_ never shrinks, so nodes run lp0, lp1 and so on, and the number of a detached printer
    // is not used again.
    const std::string node = "lp" + std::to_string(ptys_.size());
    ptys_.push_back(std::make_unique<tests::Pty>());
    tree_.addPrinter(node, name, "MFG:Rodo Ziruzavev;MDL:DOR100U;", ptys_.back()->slave);
    nodes_[name] = node;
    backend_->rescan();
    // The new accessory is found by name, so names must be unique within one harness. Null means
    // that the rescan did not list it.
    for (auto& a : EAAccessoryManager::sharedAccessoryManager().connectedAccessories()) {
      if (a->name() == name) return a;
    }
    return nullptr;
  }
  void detach(const std::shared_ptr<EAAccessory>& accessory) override {
    // The accessory must come from attach(), which recorded its node under its name.
    tree_.removePrinter(nodes_[accessory->name()]);
    backend_->rescan();
  }
  void refuse(const std::shared_ptr<EAAccessory>& accessory) override {
    // Only the device node goes, and no rescan follows: the accessory stays listed, but there is
    // nothing left to open for a session.
    std::filesystem::remove(tree_.deviceRoot() / nodes_[accessory->name()]);
  }
  void stall(const std::shared_ptr<EAAccessory>&, platform::OutputStream& out) override {
    // Nobody reads the pty: fill it. The kernel moves what was written on
    // towards the master for a moment after each write, so fill again until
    // no room comes back for a while.
    const std::vector<std::uint8_t> chunk(4096, 'x');
    for (int round = 0; round < 1000; ++round) {
      // Ends when the stream shows no room, or when a write takes nothing or fails.
      while (out.hasSpaceAvailable() && out.write(chunk.data(), chunk.size()) > 0) {
      }
      // Returns once 200 ms pass without new room. If room comes back, the next round fills it;
      // the limit of 1000 rounds keeps a link that never fills from hanging the test.
      if (!tests::eventually([&] { return out.hasSpaceAvailable(); }, std::chrono::milliseconds(200))) return;
    }
  }

 private:
  tests::FakeTree tree_;
  std::vector<std::unique_ptr<tests::Pty>> ptys_;
  std::map<std::string, std::string> nodes_;
  std::shared_ptr<platform::UsbPrinterBackend> backend_;
};

using MakeHarness = std::function<std::unique_ptr<Harness>()>;

// The parameter holds a function that makes the harness, not a harness, so each test gets a fresh
// backend, installed in SetUp and not while the tests are being registered.
class AccessoryLayerContract : public ::testing::TestWithParam<std::pair<const char*, MakeHarness>> {
 protected:
  void SetUp() override { harness = GetParam().second(); }
  void TearDown() override {
    // The harness goes first, so that whatever its end queues on main is drained here and does not
    // run in a later test.
    harness.reset();
    while (platform::drainMainQueue()) {
    }
  }
  // Null when the session is refused; otherwise both streams are already open. The session lasts
  // as long as the returned pointer.
  std::unique_ptr<EASession> open(const std::shared_ptr<EAAccessory>& a) {
    auto s = EASession::initWithAccessory(a, platform::kPrinterAccessoryProtocol);
    if (s) {
      s->inputStream().open();
      s->outputStream().open();
    }
    return s;
  }
  EAAccessoryManager& manager = EAAccessoryManager::sharedAccessoryManager();
  std::unique_ptr<Harness> harness;
};

TEST_P(AccessoryLayerContract, TheListIsASnapshotAndChangesArePostedOnMainWhileRegistered) {
  std::vector<std::pair<std::string, std::string>> seen;  // notification, accessory name
  bool onMain = true;
  auto& center = platform::NotificationCenter::defaultCenter();
  // The empty name lets one observer collect both connects and disconnects, so seen also keeps
  // their order.
  platform::ScopedObserver o(center, center.addObserver("", &manager, [&](const platform::Notification& n) {
    onMain = onMain && platform::isMainThread();
    if (auto* a = n.info<std::shared_ptr<EAAccessory>>(platform::EAAccessoryKey)) seen.emplace_back(n.name, (*a)->name());
  }));
  // Attached before anyone registers, so this connection must not show up in seen.
  auto first = harness->attach("First");
  ASSERT_NE(first, nullptr);
  const auto snapshot = manager.connectedAccessories();
  // Registrations are counted: two less one leaves one, and the changes below must still be
  // posted.
  manager.registerForLocalNotifications();
  manager.registerForLocalNotifications();
  manager.unregisterForLocalNotifications();  // an old monitor leaves; the new one stays
  auto second = harness->attach("Second");
  harness->detach(first);
  // Notifications arrive through the main queue, so it has to run before seen is checked.
  ASSERT_TRUE(tests::runMainUntil([&] { return seen.size() == 2; }));
  manager.unregisterForLocalNotifications();
  EXPECT_TRUE(onMain);
  EXPECT_EQ(seen[0], std::make_pair(std::string(platform::EAAccessoryDidConnectNotification), std::string("Second")));
  EXPECT_EQ(seen[1], std::make_pair(std::string(platform::EAAccessoryDidDisconnectNotification), std::string("First")));
  // The list taken earlier still holds First alone, although Second has come and First has gone
  // since.
  ASSERT_EQ(snapshot.size(), 1U);
  EXPECT_EQ(snapshot[0], first);
  EXPECT_FALSE(first->isConnected());
  ASSERT_EQ(manager.connectedAccessories().size(), 1U);
  EXPECT_EQ(manager.connectedAccessories()[0], second);
}

TEST_P(AccessoryLayerContract, ASecondSessionAndARefusedOneAreNull) {
  auto a = harness->attach("Printer");
  auto b = harness->attach("Refusing");
  ASSERT_TRUE(a && b);
  auto session = open(a);
  ASSERT_NE(session, nullptr);
  // The first session is still alive, so the accessory is taken.
  EXPECT_EQ(open(a), nullptr);
  session.reset();
  // This session is a temporary and ends with the statement.
  EXPECT_NE(open(a), nullptr) << "free again once the first has ended";
  harness->refuse(b);
  EXPECT_EQ(open(b), nullptr);
}

TEST_P(AccessoryLayerContract, ALargeWriteTakesPartAStalledLinkShowsNoRoomAndADetachGivesMinusOne) {
  auto a = harness->attach("Printer");
  ASSERT_NE(a, nullptr);
  auto session = open(a);
  ASSERT_NE(session, nullptr);
  auto& out = session->outputStream();
  // 8 << 20 is 8388608 bytes, meant to be more than either link takes at once, so that write() has
  // to return a count between 0 and the size.
  const std::vector<std::uint8_t> big(8 << 20, 'x');
  ASSERT_TRUE(out.hasSpaceAvailable());
  const long n = out.write(big.data(), big.size());
  EXPECT_GT(n, 0);
  EXPECT_LT(n, static_cast<long>(big.size()));
  harness->stall(a, out);
  EXPECT_FALSE(out.hasSpaceAvailable());
  EXPECT_EQ(out.write(big.data(), 16), 0);
  // A full link and a gone one must be told apart: the same write gave 0 while stalled and gives
  // -1 after the detach.
  harness->detach(a);
  EXPECT_EQ(out.write(big.data(), 16), -1);
  std::uint8_t buffer[8];
  EXPECT_EQ(session->inputStream().read(buffer, sizeof buffer), -1);
  EXPECT_FALSE(session->inputStream().hasBytesAvailable());
}

// Each test runs once per backend. The last argument turns the pair's first member into the test
// name's suffix, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Backends, AccessoryLayerContract,
    ::testing::Values(std::make_pair("Simulator", MakeHarness([] { return std::make_unique<SimulatorHarness>(); })),
                      std::make_pair("Usb", MakeHarness([] { return std::make_unique<UsbHarness>(); }))),
    [](const auto& backend) { return std::string(backend.param.first); });

}  // namespace
