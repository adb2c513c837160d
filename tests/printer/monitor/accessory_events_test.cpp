// Following the accessory: which accessories match, the events that reopen
// and close the port, events that come while another operation runs, and
// the faults a polling round must survive.

#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "monitor_test_support.h"

namespace monitor_test {
namespace {

using printer::LumbraExtManagerPrinterStatus;

auto& manager() { return platform::EAAccessoryManager::sharedAccessoryManager(); }

// Adds accessories to the monitor tests. Attaching and detaching go through the process-wide
// manager, and the monitor's reaction is read from the delegate and the printer. It comes
// asynchronously, so the tests wait for event counts before they look at the port.
class AccessoryTest : public MonitorTest {
 protected:
  std::shared_ptr<platform::EAAccessory> attach(const std::string& name, bool printerProtocol = true) {
    return manager().attach(backend_, printerAccessory(name, printerProtocol));
  }
  void detach(const std::shared_ptr<platform::EAAccessory>& a) { manager().detach(a); }
  // Failed opens count too, so zero means that the monitor did not react to the accessory at all.
  std::size_t accessoryEvents() const {
    return delegate_->count(Event::AccessoryConnectSuccess) + delegate_->count(Event::AccessoryConnectFailure) +
           delegate_->count(Event::AccessoryDisconnect);
  }

  std::shared_ptr<Accessories> backend_ = std::make_shared<Accessories>();
};

struct MatchCase {
  const char* portName;
  const char* accessoryName;
  bool printerProtocol;
  bool matches;
};

class AccessoryMatchTest : public AccessoryTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(AccessoryMatchTest, MatchesTheNameWithCaseAndNeedsThePrinterProtocol) {
  const MatchCase c = GetParam();
  auto m = make(LumbraExtManagerType::PrinterOnly, c.portName);
  m->connect();
  attach(c.accessoryName, c.printerProtocol);
  if (c.matches) {
    ASSERT_TRUE(delegate_->waitForCount(Event::AccessoryConnectSuccess, 1));
  } else {
    // The notification has been handled once the main queue is through it.
    flushMain();
    flushMain();
    EXPECT_EQ(accessoryEvents(), 0U);
  }
  EXPECT_TRUE(m->disconnect());
}

// The text behind the colon must equal the accessory's whole name: "TSP 1000" begins with "TSP
// 100" and still does not match. "printer" fails by its case, the third row by its protocol, and
// an empty name does not match even an accessory without a name.
INSTANTIATE_TEST_SUITE_P(Names, AccessoryMatchTest,
                         ::testing::Values(MatchCase{"BT:Printer", "Printer", true, true},
                                           MatchCase{"BT:Printer", "printer", true, false},
                                           MatchCase{"BT:Printer", "Printer", false, false},
                                           MatchCase{"BT:", "", true, false},
                                           MatchCase{"USB:TSP 100", "TSP 100", true, true},
                                           MatchCase{"USB:TSP 100", "TSP 1000", true, false}));

TEST_F(AccessoryTest, AnAccessoryThatGoesAndComesBackClosesAndReopensThePortKeepingTheStatuses) {
  auto m = make(LumbraExtManagerType::PrinterOnly, "BT:Printer");
  ASSERT_TRUE(m->connect());
  auto a = attach("Printer");
  ASSERT_TRUE(delegate_->waitForCount(Event::AccessoryConnectSuccess, 1));
  // A first status must have been read, or there would be none to keep through the disconnect.
  ASSERT_TRUE(delegate_->waitForCount(Event::StatusUpdate, 1));

  detach(a);
  ASSERT_TRUE(delegate_->waitForCount(Event::AccessoryDisconnect, 1));
  // The port is given up and closed at the printer, while the last status stays readable: the
  // Online below is the value kept, not a new reading.
  EXPECT_EQ(m->port(), nullptr);
  EXPECT_EQ(printer_->openPorts.load(), 0);
  EXPECT_EQ(m->printerStatus(), LumbraExtManagerPrinterStatus::Online);

  // Back, but the open fails: still waiting for it.
  printer_->setOpens(false);
  a = attach("Printer");
  ASSERT_TRUE(delegate_->waitForCount(Event::AccessoryConnectFailure, 1));
  EXPECT_EQ(m->port(), nullptr);

  // Back again: the tasks compare with the statuses kept, so only the change
  // is reported.
  printer_->setOpens(true);
  // Set before the accessory returns, so the first round on the new port already differs from the
  // status kept.
  printer_->setStatus(record({.coverOpen = 1}));
  detach(a);
  ASSERT_TRUE(delegate_->waitForCount(Event::AccessoryDisconnect, 2));
  attach("Printer");
  ASSERT_TRUE(delegate_->waitForCount(Event::AccessoryConnectSuccess, 2));
  ASSERT_TRUE(delegate_->waitForCount(Event::PrinterCoverOpen, 1));
  EXPECT_NE(m->port(), nullptr);
  EXPECT_TRUE(m->disconnect());
  // The Online of the first connect remains the only one, so the reopened port did not start again
  // from unknown statuses.
  EXPECT_EQ(delegate_->count(Event::PrinterOnline), 1U);
  EXPECT_EQ(delegate_->count(Event::PrinterImpossible), 0U);
  const auto shortSuccess = delegate_->of(Event::AccessoryConnectSuccess);
  const auto longSuccess = delegate_->of(Event::AccessoryConnectSuccess, Form::Long);
  EXPECT_EQ(shortSuccess.size(), longSuccess.size());
}

TEST_F(AccessoryTest, AConnectEventOnADeadPortReopensIt) {
  auto m = make(LumbraExtManagerType::PrinterOnly, "BT:Printer");
  ASSERT_TRUE(m->connect());
  ASSERT_TRUE(delegate_->waitForCount(Event::StatusUpdate, 1));
  // The link went and came back without a disconnect event in between.
  printer_->killOpenPorts();
  attach("Printer");
  ASSERT_TRUE(delegate_->waitForCount(Event::AccessoryConnectSuccess, 1));
  // Two opens but one open port: the dead port was let go and not kept beside the new one.
  EXPECT_EQ(printer_->opened.load(), 2);
  EXPECT_EQ(printer_->openPorts.load(), 1);
  ASSERT_NE(m->port(), nullptr);
  EXPECT_TRUE(m->port()->connected());
  EXPECT_TRUE(m->disconnect());
}

TEST_F(AccessoryTest, EventsThatComeWhileAnotherOperationRunsAreHandledAfterItInOrder) {
  printer_->setOpens(false);
  auto m = make(LumbraExtManagerType::PrinterOnly, "BT:Printer");
  EXPECT_FALSE(m->connect());
  printer_->setOpens(true);
  // The reopen is held at the printer: the monitor stays busy meanwhile.
  printer_->openGate.shut();
  auto a = attach("Printer");
  // Makes sure the open is under way; without this wait the detach below could arrive while the
  // monitor is still free to handle it at once.
  ASSERT_TRUE(printer_->openGate.waitHolding());
  detach(a);
  attach("Printer");
  // Lets the main queue deliver both events while the gate is still shut, so they have to be kept
  // until the reopen is over.
  flushMain();
  printer_->openGate.open();
  ASSERT_TRUE(delegate_->waitForCount(Event::AccessoryConnectSuccess, 2));
  EXPECT_TRUE(m->disconnect());
  std::vector<std::string> accessory;
  for (const std::string& e : delegate_->shortEvents()) {
    // rfind with position 0 tests for a prefix. Status events may fall between the accessory's and
    // are left out, so that the order can be compared.
    if (e.rfind("Accessory", 0) == 0) accessory.push_back(e);
  }
  EXPECT_EQ(accessory, (std::vector<std::string>{"AccessoryConnectSuccess", "AccessoryDisconnect",
                                                 "AccessoryConnectSuccess"}));
  EXPECT_EQ(printer_->openPorts.load(), 0);
}

TEST_F(AccessoryTest, EventsLeftOverWhenTheMonitorGoesIdleAreDropped) {
  printer_->setOpens(false);
  auto m = make(LumbraExtManagerType::PrinterOnly, "BT:Printer");
  EXPECT_FALSE(m->connect());
  printer_->setOpens(true);
  printer_->openGate.shut();
  attach("Printer");
  ASSERT_TRUE(printer_->openGate.waitHolding());
  // The disconnect may have to wait for the held reopen, so it gets a thread of its own; waiting
  // here, the test would not reach the line that opens the gate.
  auto disconnected = std::async(std::launch::async, [m] { return m->disconnect(); });
  attach("Printer");
  flushMain();
  printer_->openGate.open();
  EXPECT_TRUE(disconnected.get());
  flushMain();
  flushMain();
  EXPECT_EQ(m->port(), nullptr);
  EXPECT_EQ(printer_->openPorts.load(), 0);
  // The failed connect and the held reopen. A third open would mean that the second attach was
  // acted upon after the disconnect.
  EXPECT_EQ(printer_->opened.load(), 2);
}

TEST_F(AccessoryTest, ARoundThatThrowsSomethingElseIsImpossibleAndPollingGoesOnWithTheLockFree) {
  auto m = make(LumbraExtManagerType::PrinterOnly, "BT:Printer");
  ASSERT_TRUE(m->connect());
  ASSERT_TRUE(delegate_->waitForCount(Event::StatusUpdate, 1));
  printer_->setThrowOnStatus(AccessoryPrinter::Throw::Other);
  ASSERT_TRUE(delegate_->waitForCount(Event::PrinterImpossible, 1));
  const int reads = printer_->statusReads.load();
  // Two further reads, because one may already have been on its way when the count was taken.
  ASSERT_TRUE(tests::eventually([&] { return printer_->statusReads.load() >= reads + 2; }, kBound));
  // Nobody keeps the lock.
  EXPECT_TRUE(std::async(std::launch::async, [m] {
                // Tried on a separate thread, since a recursive lock lets its owner in again and
                // would hide that the calling thread still held it. It is released at once so that
                // polling can go on.
                bool free = m->lock().tryLock();
                if (free) m->lock().unlock();
                return free;
              }).get());
  printer_->setThrowOnStatus(AccessoryPrinter::Throw::None);
  ASSERT_TRUE(delegate_->waitForCount(Event::PrinterOnline, 2));
  EXPECT_TRUE(m->disconnect());
  // Several rounds threw, but the status did not change between them, so it was reported once.
  EXPECT_EQ(delegate_->count(Event::PrinterImpossible), 1U);
}

TEST_F(AccessoryTest, AJobUsingThePortWhileTheAccessoryComesAndGoes) {
  auto m = make(LumbraExtManagerType::PrinterOnly, "BT:Printer");
  ASSERT_TRUE(m->connect());
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  // A print job's way: under the lock, its own reference to the port.
  std::thread job([&] {
    const std::uint8_t bytes[] = {0x41, 0x0A};
    while (!stop) {
      {
        std::lock_guard<platform::RecursiveLock> held(m->lock());
        if (const std::shared_ptr<printer::DAZera> port = m->port()) {
          try {
            // The port may be lost at any time in this test, so a port error just ends this job,
            // and the write is counted after it has returned.
            port->writePort(bytes, sizeof bytes, 0, sizeof bytes);
            ++written;
          } catch (const printer::PortException&) {
          }
        }
      }
      // Jobs come one after another, not all at once.
      std::this_thread::yield();
    }
  });
  // Ends the job however the test ends.
  const std::unique_ptr<void, std::function<void(void*)>> ending(&stop, [&](void*) {
    // The address given to the pointer matters only in not being null, since unique_ptr does not
    // call its deleter for null. When the test has joined the thread itself, joinable() is false
    // and it is not joined twice.
    stop = true;
    if (job.joinable()) job.join();
  });
  std::shared_ptr<platform::EAAccessory> a;
  for (int i = 0; i < 5; ++i) {
    a = attach("Printer");
    ASSERT_TRUE(delegate_->waitForCount(Event::AccessoryConnectSuccess, static_cast<std::size_t>(i + 1)));
    // Taken after the reopening, so a higher count shows that a job wrote to this round's port and
    // not to the one before.
    const int before = written.load();
    ASSERT_TRUE(tests::eventually([&] { return written.load() > before; }, kBound));
    detach(a);
    ASSERT_TRUE(delegate_->waitForCount(Event::AccessoryDisconnect, static_cast<std::size_t>(i + 1)));
  }
  // The job ends before the disconnect, so it no longer holds a reference of its own when the open
  // ports are counted.
  stop = true;
  job.join();
  EXPECT_TRUE(m->disconnect());
  EXPECT_EQ(printer_->openPorts.load(), 0);
}

}  // namespace
}  // namespace monitor_test
