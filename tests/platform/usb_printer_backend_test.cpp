/*
 * Runs the USB printer backend against a fake device tree whose printer node is a pty, so the test
 * plays the printer from the master end. The backend turns nodes into accessories held by the
 * shared manager, and a session on an accessory carries bytes to and from the node. Tests change
 * the tree and then call rescan() themselves. Notifications arrive through the main queue, so a
 * test has to run that queue before it can see them.
 */
#include "platform/usb_printer_backend.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/notification_center.h"
#include "tests/support/runtime.h"
#include "tests/support/usb_fake_tree.h"

namespace {

using platform::EAAccessory;
using platform::EAAccessoryManager;
using platform::EASession;
using tests::FakeTree;
using tests::Pty;

// The manager is shared by the whole process, so each test installs its own backend and takes it
// out again. The backend is declared after the pty and the tree and so lets go of its reference
// before they are destroyed.
class UsbPrinterBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failure here skips the test body, but TearDown still runs.
    ASSERT_GE(pty.master, 0) << "no pty";
    tree.addPrinter("lp0", "DOR100 Printer", "MFG:Rodo Ziruzavev;CMD:VUVA;MDL:DOR100U;CLS:PRINTER;", pty.slave);
    platform::UsbPrinterSettings settings;
    settings.classRoot = tree.classRoot();
    settings.deviceRoot = tree.deviceRoot();
    // With an hour between scans, no timed one slips in between a change to the tree and the check
    // that follows.
    settings.rescanInterval = std::chrono::hours(1);  // the tests rescan by hand
    backend = std::make_shared<platform::UsbPrinterBackend>(settings);
    manager.setBackend(backend);
  }
  void TearDown() override {
    // The backend goes first, so that whatever its removal queues is run by the loop below while
    // the fixture still exists.
    manager.setBackend(nullptr);
    while (platform::drainMainQueue()) {
    }
  }
  // Null stands for none as well as for several, so callers check it before use.
  std::shared_ptr<EAAccessory> only() {
    auto all = manager.connectedAccessories();
    return all.size() == 1 ? all[0] : nullptr;
  }

  Pty pty;
  FakeTree tree;
  EAAccessoryManager& manager = EAAccessoryManager::sharedAccessoryManager();
  std::shared_ptr<platform::UsbPrinterBackend> backend;
};

TEST(Ieee1284Id, FieldsAreKeyColonValueBetweenSemicolons) {
  const auto f = platform::parseIeee1284Id("MFG:Rodo Ziruzavev;CMD:VUVA,ESC;MDL: DOR100U ;CLS:PRINTER;junk;:x;");
  EXPECT_EQ(f.at("MFG"), "Rodo Ziruzavev");
  EXPECT_EQ(f.at("MDL"), "DOR100U");
  EXPECT_EQ(f.at("CMD"), "VUVA,ESC");
  // MFG, CMD, MDL and CLS remain: "junk" has no colon and ":x" has no key, so both are dropped.
  EXPECT_EQ(f.size(), 4U);
  EXPECT_TRUE(platform::parseIeee1284Id("").empty());
  EXPECT_EQ(platform::parseIeee1284Id("MANUFACTURER:A;MODEL:B").at("MODEL"), "B");
}

TEST_F(UsbPrinterBackendTest, APrinterNodeIsAnAccessoryNamedByItsProductWithTheIdsMakerAndModel) {
  auto a = only();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name(), "DOR100 Printer");
  EXPECT_EQ(a->manufacturer(), "Rodo Ziruzavev");
  EXPECT_EQ(a->modelNumber(), "DOR100U");
  // The test passes no serial number; this one is made up by the fake tree from the node name.
  EXPECT_EQ(a->serialNumber(), "SN-lp0");
  EXPECT_EQ(a->protocolStrings(), std::vector<std::string>{platform::kPrinterAccessoryProtocol});
}

TEST_F(UsbPrinterBackendTest, ASessionCarriesBytesBothWaysOverTheDeviceNode) {
  auto session = EASession::initWithAccessory(only(), platform::kPrinterAccessoryProtocol);
  ASSERT_NE(session, nullptr);
  auto& out = session->outputStream();
  auto& in = session->inputStream();
  out.open();
  in.open();
  ASSERT_TRUE(out.hasSpaceAvailable());
  const std::string job = "\x1b@hello\n";
  EXPECT_EQ(out.write(reinterpret_cast<const std::uint8_t*>(job.data()), job.size()), static_cast<long>(job.size()));
  std::string got;
  // Reading takes the bytes out of the pty and they may come in pieces, so they are gathered until
  // the whole job is there.
  ASSERT_TRUE(tests::eventually([&] {
    got += pty.readAll();
    return got.size() >= job.size();
  }));
  EXPECT_EQ(got, job);

  EXPECT_FALSE(in.hasBytesAvailable());
  ASSERT_EQ(::write(pty.master, "\x23\x06", 2), 2);
  ASSERT_TRUE(tests::eventually([&] { return in.hasBytesAvailable(); }));
  std::uint8_t reply[8] = {};
  // The read returns the 2 bytes present and does not wait to fill all 8.
  EXPECT_EQ(in.read(reply, sizeof reply), 2);
  EXPECT_EQ(reply[0], 0x23);
}

TEST_F(UsbPrinterBackendTest, APrinterThatGoesIsDetachedWithItsNotificationAndItsStreamsFail) {
  std::vector<std::string> seen;
  auto& center = platform::NotificationCenter::defaultCenter();
  platform::ScopedObserver o(center, center.addObserver("", &manager, [&](const platform::Notification& n) {
    if (n.info<std::shared_ptr<EAAccessory>>(platform::EAAccessoryKey)) seen.push_back(n.name);
  }));
  manager.registerForLocalNotifications();
  auto a = only();
  auto session = EASession::initWithAccessory(a, platform::kPrinterAccessoryProtocol);
  ASSERT_NE(session, nullptr);
  session->outputStream().open();

  tree.removePrinter("lp0");
  backend->rescan();
  // The test still holds the accessory, so the object outlives its place in the manager's list and
  // can report that it is gone.
  EXPECT_FALSE(a->isConnected());
  EXPECT_EQ(manager.connectedAccessories().size(), 0U);
  const std::uint8_t b = 1;
  EXPECT_EQ(session->outputStream().write(&b, 1), -1);

  // The second printer has its own pty, whose master can be closed later without touching the
  // fixture's.
  Pty second;
  tree.addPrinter("lp1", "Second", "MFG:Rodo Ziruzavev;MDL:DOR100U;", second.slave);
  backend->rescan();
  // Both rescans have happened by now, but their notifications wait on the main queue; the order
  // checked below is the order of the rescans.
  ASSERT_TRUE(tests::runMainUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen[0], platform::EAAccessoryDidDisconnectNotification);
  EXPECT_EQ(seen[1], platform::EAAccessoryDidConnectNotification);
  manager.unregisterForLocalNotifications();

  // A hang-up of the device itself detaches it too.
  auto s2 = EASession::initWithAccessory(only(), platform::kPrinterAccessoryProtocol);
  ASSERT_NE(s2, nullptr);
  s2->outputStream().open();
  second.closeMaster();
  // No rescan is called after the hang-up, so the accessory has to go without one.
  EXPECT_FALSE(s2->outputStream().hasSpaceAvailable());
  EXPECT_TRUE(manager.connectedAccessories().empty());
}

TEST_F(UsbPrinterBackendTest, ADeviceNodeThatCannotBeOpenedGivesALogLineAndNoSession) {
  // The node is listed like any other, so the accessory appears; only opening a session on it
  // fails.
  tree.addPrinter("lp3", "Broken", "MFG:Rodo Ziruzavev;MDL:DOR100U;", "");
  backend->rescan();
  std::shared_ptr<EAAccessory> broken;
  // The fixture's lp0 is attached too, so only() would return null here and the accessory is found
  // by name.
  for (auto& a : manager.connectedAccessories()) {
    if (a->name() == "Broken") broken = a;
  }
  ASSERT_NE(broken, nullptr);
  // The capture has to be in place before the attempt that writes the line.
  platform::ScopedLogCapture log;
  EXPECT_EQ(EASession::initWithAccessory(broken, platform::kPrinterAccessoryProtocol), nullptr);
  const std::string expected = "USB: " + (tree.deviceRoot() / "lp3").string() + ": No such file or directory";
  EXPECT_TRUE(log.contains(expected)) << expected;
}

TEST(UsbPrinterBackendStartup, AMissingTreeHasNoPrintersAndStopsCleanly) {
  auto& manager = EAAccessoryManager::sharedAccessoryManager();
  platform::UsbPrinterSettings settings;
  settings.classRoot = "/nonexistent/usbmisc";
  settings.deviceRoot = "/nonexistent/usb";
  manager.setBackend(std::make_shared<platform::UsbPrinterBackend>(settings));
  EXPECT_TRUE(manager.connectedAccessories().empty());
  // There is no fixture here to clear the shared manager, so the test removes its backend itself.
  manager.setBackend(nullptr);
}

}  // namespace
