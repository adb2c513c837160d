// The monitor's lifecycle: connect and disconnect, the open step and what it
// writes, the Bluetooth settle, following accessories, the busy guard and
// how long a monitor lives.

#include <future>
#include <thread>

#include "monitor_test_support.h"
#include "tools/emulator/printer_emulator.h"

namespace monitor_test {
namespace {

using printer::LumbraExtManagerPrinterStatus;

// Connects on a thread of its own (an open can wait for the clock).
std::future<bool> connectAsync(const std::shared_ptr<LumbraExtManager>& m) {
  return std::async(std::launch::async, [m] { return m->connect(); });
}

TEST_F(MonitorTest, ALanPrinterThatIsOffLeavesTheMonitorWaitingAndASecondConnectTriesNothing) {
  const std::string at = address(1, 1);
  auto m = make(LumbraExtManagerType::PrinterOnly, "TCP:" + at);
  EXPECT_FALSE(m->connect());
  EXPECT_EQ(m->port(), nullptr);

  // The printer comes on now; an active monitor does not try again.
  tools::EmulatorOptions o;
  o.address = at;
  tools::PrinterEmulator emulator(o);
  ASSERT_TRUE(emulator.start());
  EXPECT_TRUE(m->connect());
  EXPECT_EQ(m->port(), nullptr);
  EXPECT_EQ(emulator.acceptedConnections(), 0U);

  EXPECT_TRUE(m->disconnect());
  flushMain();
  EXPECT_TRUE(delegate_->all().empty());
  // Idle again: the next connect opens.
  EXPECT_TRUE(m->connect());
  EXPECT_NE(m->port(), nullptr);
  EXPECT_TRUE(m->disconnect());
  EXPECT_EQ(m->port(), nullptr);
}

TEST_F(MonitorTest, AReaderOnlyMonitorOpensTheReaderAndNeverReportsThePrinter) {
  tools::EmulatorOptions o;
  o.address = address(1, 2);
  tools::PrinterEmulator emulator(o);
  ASSERT_TRUE(emulator.start());
  emulator.model().attachBarcodeReader();
  auto m = make(LumbraExtManagerType::BarcodeReaderOnly, "TCP:" + o.address);
  ASSERT_TRUE(m->connect());
  ASSERT_TRUE(tests::eventually([&] { return emulator.model().readerOpenCommands() == 1; }, kBound));
  ASSERT_TRUE(delegate_->waitForCount(Event::BarcodeReaderConnect, 1));
  // Over a second of reader rounds: a printer round would have run by now.
  ASSERT_TRUE(tests::eventually([&] { return emulator.model().readerStatusRequests() >= 8; }, kBound));
  EXPECT_TRUE(m->disconnect());
  flushMain();
  for (const Received& r : delegate_->all()) {
    EXPECT_TRUE(r.event == Event::BarcodeReaderConnect) << eventName(r.event);
  }
  EXPECT_EQ(m->printerStatus(), LumbraExtManagerPrinterStatus::Invalid);
}

TEST_F(MonitorTest, APrinterOnlyMonitorSendsNoReaderCommand) {
  tools::EmulatorOptions o;
  o.address = address(1, 3);
  tools::PrinterEmulator emulator(o);
  ASSERT_TRUE(emulator.start());
  auto m = make(LumbraExtManagerType::PrinterOnly, "TCP:" + o.address);
  ASSERT_TRUE(m->connect());
  ASSERT_TRUE(delegate_->waitForCount(Event::StatusUpdate, 1));
  EXPECT_TRUE(m->disconnect());
  EXPECT_EQ(emulator.model().readerOpenCommands(), 0U);
  EXPECT_EQ(emulator.model().readerStatusRequests(), 0U);
}

// The port name's prefix: whether accessory events are followed (with
// case) and whether the open settles 0.2 s first (in upper case).
struct PrefixCase {
  const char* portName;
  bool follows;
  bool settles;
};

class PrefixTest : public MonitorTest, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(PrefixTest, FollowsAccessoriesWithCaseAndSettlesBluetoothInUpperCase) {
  const PrefixCase c = GetParam();
  // Every sleep moves the clock by its own length at once.
  auto clock = useTestClock();
  clock->setAutoAdvance(true);
  auto m = make(LumbraExtManagerType::PrinterOnly, c.portName);
  ASSERT_TRUE(m->connect());
  const platform::Duration settle = printer_->firstStatusReadAt.load() - printer_->openedAt.load();
  EXPECT_EQ(settle, c.settles ? platform::Duration(200ms) : platform::Duration::zero());
  EXPECT_EQ(platform::EAAccessoryManager::sharedAccessoryManager().isRegisteredForLocalNotifications(), c.follows);
  EXPECT_TRUE(disconnectMovingClock(m, *clock));
  EXPECT_FALSE(platform::EAAccessoryManager::sharedAccessoryManager().isRegisteredForLocalNotifications());
}

INSTANTIATE_TEST_SUITE_P(Prefixes, PrefixTest,
                         ::testing::Values(PrefixCase{"BT:Printer", true, true}, PrefixCase{"bt:Printer", false, true},
                                           PrefixCase{"USB:Printer", true, false},
                                           PrefixCase{"usb:Printer", false, false}));

TEST_F(MonitorTest, ConnectWhileADisconnectRunsAnswersNoAtOnce) {
  auto m = make(LumbraExtManagerType::PrinterOnly, "USB:Printer");
  ASSERT_TRUE(m->connect());
  // The release of the port is held, so the disconnect stays under way.
  printer_->closeGate.shut();
  auto disconnected = std::async(std::launch::async, [m] { return m->disconnect(); });
  ASSERT_TRUE(printer_->closeGate.waitHolding());
  EXPECT_FALSE(m->connect());
  printer_->closeGate.open();
  EXPECT_TRUE(disconnected.get());
  EXPECT_EQ(m->port(), nullptr);
  EXPECT_EQ(printer_->openPorts.load(), 0);
  EXPECT_EQ(printer_->opened.load(), 1);
}

TEST_F(MonitorTest, ABusyDisconnectWaitsOffTheMainThreadAndAnswersNoOnIt) {
  auto m = make(LumbraExtManagerType::PrinterOnly, "BT:Printer");
  // The open is held, so the connect keeps the monitor busy.
  printer_->openGate.shut();
  auto connected = connectAsync(m);
  ASSERT_TRUE(printer_->openGate.waitHolding());

  bool onMain = true;
  mainLoop_.runAndWait([&] { onMain = m->disconnect(); });
  EXPECT_FALSE(onMain);

  auto offMain = std::async(std::launch::async, [m] { return m->disconnect(); });
  EXPECT_EQ(offMain.wait_for(20ms), std::future_status::timeout);
  printer_->openGate.open();
  EXPECT_TRUE(connected.get());
  EXPECT_TRUE(offMain.get());
  // Idle: no port, nothing watching, nothing followed.
  EXPECT_EQ(m->port(), nullptr);
  EXPECT_EQ(printer_->openPorts.load(), 0);
  EXPECT_FALSE(platform::EAAccessoryManager::sharedAccessoryManager().isRegisteredForLocalNotifications());
}

TEST_F(MonitorTest, AWaitingMonitorDiesWithItsOwnerAndAWatchingOneLivesUntilDisconnected) {
  printer_->setOpens(false);
  auto waiting = make(LumbraExtManagerType::PrinterOnly, "BT:Gone");
  EXPECT_FALSE(waiting->connect());
  std::weak_ptr<LumbraExtManager> weakWaiting = waiting;
  waiting.reset();
  EXPECT_TRUE(weakWaiting.expired());
  EXPECT_FALSE(platform::EAAccessoryManager::sharedAccessoryManager().isRegisteredForLocalNotifications());

  printer_->setOpens(true);
  auto watching = make(LumbraExtManagerType::PrinterOnly, "BT:Here");
  ASSERT_TRUE(watching->connect());
  std::weak_ptr<LumbraExtManager> weakWatching = watching;
  watching.reset();
  ASSERT_TRUE(delegate_->waitForCount(Event::StatusUpdate, 1));
  std::shared_ptr<LumbraExtManager> again = weakWatching.lock();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->disconnect());
  again.reset();
  // The tasks have ended; the callbacks still queued let go once they ran.
  flushMain();
  EXPECT_TRUE(tests::eventually([&] { return weakWatching.expired(); }, kBound));
  EXPECT_EQ(printer_->openPorts.load(), 0);
}

TEST_F(MonitorTest, TheOpenNeverRunsOnTheMainThread) {
  // A LAN printer that takes the connection but never greets: the open waits
  // for its first status block on the test clock, for as long as the test
  // lets it. Meanwhile the main thread must go on serving its loop.
  auto clock = useTestClock();
  tools::EmulatorOptions o;
  o.address = address(1, 4);
  tools::PrinterEmulator emulator(o);
  ASSERT_TRUE(emulator.start());
  emulator.setNeverAccept(true);
  auto m = make(LumbraExtManagerType::PrinterOnly, "TCP:" + o.address);
  auto connected = std::async(std::launch::async, [m] { return m->connect(); });
  // The open is under way once the printer was asked what it is.
  ASSERT_TRUE(tests::eventually([&] { return emulator.modelQueries() >= 1; }, kBound));

  // The main loop keeps firing a repeating timer while the open is stuck.
  std::atomic<int> fired{0};
  std::shared_ptr<platform::Timer> timer;
  mainLoop_.runAndWait([&] {
    timer = platform::Timer::scheduled(10ms, true, [&](platform::Timer&) { ++fired; });
  });
  for (int round = 0; round < 5; ++round) {
    const int seen = fired.load();
    // Timers run on the clock: move it on a little and see the loop serve it.
    clock->advance(10ms);
    ASSERT_TRUE(tests::eventually([&] { return fired.load() > seen; }, kBound)) << "round " << round;
    EXPECT_EQ(connected.wait_for(0s), std::future_status::timeout);
  }
  timer->invalidate();
  // Let the open's time-outs pass: it fails, and the monitor waits.
  emulator.stop();
  for (int i = 0; i < 400 && connected.wait_for(1ms) != std::future_status::ready; ++i) clock->advance(100ms);
  EXPECT_FALSE(connected.get());
  EXPECT_TRUE(m->disconnect());
}

}  // namespace
}  // namespace monitor_test
