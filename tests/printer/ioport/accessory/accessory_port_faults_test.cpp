// The accessory port under link faults, its loop thread, and the Bluetooth
// module commands.

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "printer/ioport/accessory/external_accessory_port.h"
#include "printer/ioport/port_exception.h"
#include "tests/printer/ioport/accessory/accessory_fixture.h"

namespace {

using printer::BluetoothPort;
using printer::Bytes;
using printer::PortException;
using printer::VuvaPrinterStatus_2;
using namespace std::chrono_literals;

// Adds a shortcut to the simulated world: a printer whose link has its faults before any port
// opens it.
class AccessoryFaultsTest : public tests::AccessoryFixture {
 protected:
  tests::SimulatedPrinter vuva(const tools::LinkFaults& faults) {
    auto p = attach("Printer1", "DOR100");
    simulator->setFaults(p.accessory, faults);
    return p;
  }
};

// Runs one operation per row against one fault and checks both the result and the virtual time it
// took. The lower bound shows that the port really waited, the upper one that it gave up or
// finished in time.
TEST_F(AccessoryFaultsTest, EveryFaultEndsInItsResultInTime) {
  const Bytes job(300, 'x');
  struct Case {
    const char* name;
    tools::LinkFaults faults;
    const char* operation;  // status, write, job, firmware, dip
    // Results of all kinds are compared as text: YES or NO for the calls that return bool, the
    // number for writes, and the reason if a PortException was thrown.
    std::string result;
    double atLeast, atMost;  // virtual seconds
  };
  tools::LinkFaults stalled;
  stalled.stalled = true;
  tools::LinkFaults partial;
  // At 3 bytes a write, the job of 300 bytes needs at least 100 writes and must still be sent
  // whole.
  partial.maxWrite = 3;
  tools::LinkFaults slow;
  // The two delays lie on either side of the wait for a status, which ends between 5 and 7 s
  // without a reply: 1.5 s still gives YES, 8 s gives NO.
  slow.replyDelay = 1500ms;
  tools::LinkFaults tooSlow;
  tooSlow.replyDelay = 8s;
  tools::LinkFaults split;
  split.splitReplies = true;
  tools::LinkFaults dropInRequest;
  // The status request has 13 bytes, so a drop after 5 cuts it short and the write fails. The 100
  // below does the same to the job of 300, which then gives -1 and not the count sent so far.
  dropInRequest.dropAfterBytes = 5;
  tools::LinkFaults dropInJob;
  dropInJob.dropAfterBytes = 100;
  tools::LinkFaults silent;
  silent.silent = true;
  const Case cases[] = {
      {"stalled write", stalled, "write", "0", 0.1, 0.2},
      {"stalled job", stalled, "job", "0", 10, 11},
      {"stalled status", stalled, "status", "Native WritePort failed", 10, 11},
      {"partial writes", partial, "job", "300", 0, 0.5},
      {"partial status", partial, "status", "YES", 0, 0.5},
      {"reply delay", slow, "status", "YES", 1.5, 2},
      {"reply too late", tooSlow, "status", "NO", 5, 7},
      {"split status", split, "status", "YES", 0, 3},
      {"split firmware", split, "firmware", "YES", 0, 20},
      {"split DIP switches", split, "dip", "YES", 0, 20},
      {"silence DIP switches", silent, "dip", "NO", 10, 11},
      {"drop in request", dropInRequest, "status", "Native WritePort failed", 0, 0.5},
      {"drop in job", dropInJob, "job", "-1", 0, 0.5},
      {"silence status", silent, "status", "NO", 5, 7},
      {"silence firmware", silent, "firmware", "NO", 5, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = attach("Printer1", "DOR100");
    BluetoothPort port("BT:Printer1", "", 10000, 1);
    ASSERT_TRUE(port.open());
    // Set only after open(), so that each row starts from a port opened on a link without faults.
    simulator->setFaults(p.accessory, c.faults);
    const std::string operation = c.operation;
    const double before = elapsedSeconds();
    std::string result;
    try {
      VuvaPrinterStatus_2 status{};
      if (operation == "status") {
        result = port.getParsedStatus(&status, 2) ? "YES" : "NO";
      } else if (operation == "firmware") {
        result = port.retrieveFirmwareInformation() ? "YES" : "NO";
      } else if (operation == "dip") {
        result = port.retrieveDipSwitchInformation() ? "YES" : "NO";
      } else if (operation == "write") {
        // A plain write gives up on a stalled link after 0.1 to 0.2 s, while the retrying one
        // below goes on for 10 to 11 s. Both then return 0, as nothing was taken.
        result = std::to_string(port.write(job));
      } else {
        result = std::to_string(port.writeWithRetry(job));
      }
    } catch (const PortException& e) {
      result = e.reason();
    }
    const double took = elapsedSeconds() - before;
    EXPECT_EQ(result, c.result);
    EXPECT_GE(took, c.atLeast);
    EXPECT_LE(took, c.atMost);
    port.close();
    // Every row attaches a printer with the same name, so the old one has to leave before the next
    // row opens its port.
    simulator->detach(p.accessory);
  }
}

// The request goes out whole and the link drops before the reply. This must raise the
// disconnection reason, neither a plain false nor the write error that a drop inside the request
// gives.
TEST_F(AccessoryFaultsTest, ALinkGoneAfterTheRequestIsReportedAsADisconnection) {
  tools::LinkFaults faults;
  faults.dropAfterBytes = 13;  // exactly the status request
  auto p = vuva(faults);
  BluetoothPort port("BT:Printer1", "", 10000, 1);
  ASSERT_TRUE(port.open());
  VuvaPrinterStatus_2 status{};
  try {
    port.getParsedStatus(&status, 2);
    FAIL() << "no exception";
  } catch (const PortException& e) {
    EXPECT_STREQ(e.reason(), "GetParsedStatus detected bluetooth disconnection");
  }
  EXPECT_FALSE(port.isConnected());
  EXPECT_EQ(port.read(10), std::nullopt);
  // A gone link shows no room: a plain write takes nothing, the retrying
  // write reports the error.
  EXPECT_EQ(port.write(Bytes{1}), 0);
  EXPECT_EQ(port.writeWithRetry(Bytes{1}), -1);
  EXPECT_FALSE(port.retrieveFirmwareInformation());
}

// A malformed reply is not an error but a status that never completes, so the result is false and
// no exception.
TEST_F(AccessoryFaultsTest, AStatusHeaderThatIsNoHeaderNeverCompletesARead) {
  auto p = attach("Printer1", "DOR100");
  p.printer->setReplyFault(tools::ReplyFault::Malformed);
  BluetoothPort port("BT:Printer1", "", 10000, 1);
  ASSERT_TRUE(port.open());
  VuvaPrinterStatus_2 status{};
  EXPECT_FALSE(port.getParsedStatus(&status, 2));
  // Two passes, each with its request.
  const Bytes w = simulator->lastTranscript(p.accessory).written();
  // The request has 13 bytes, so two passes make 26.
  EXPECT_EQ(w.size(), 26U);
}

TEST_F(AccessoryFaultsTest, ADataCancelTimeOutThatCannotBeSentRaisesItsReason) {
  auto p = attach("Printer1", "DOR100");
  BluetoothPort port("BT:Printer1", "d5", 10000, 1);
  ASSERT_TRUE(port.open());
  // Room for the begin up to the time-out command, not for all of it.
  tools::LinkFaults faults;
  // The sum is 47 bytes, and the last 3 are the part of the time-out command that still gets
  // through. If the bytes sent before that command change, this sum has to change too, or the link
  // drops in another step with another reason.
  faults.dropAfterBytes = 13 + 1 + 13 + 4 + 13 + 3;
  simulator->setFaults(p.accessory, faults);
  VuvaPrinterStatus_2 status{};
  try {
    port.beginCheckedBlock(&status, 2);
    FAIL() << "no exception";
  } catch (const PortException& e) {
    EXPECT_STREQ(e.reason(), "[beginCheckedBlock] Failed to set data cancel timeout");
  }
}

// --- The loop thread ------------------------------------------------------------

TEST_F(AccessoryFaultsTest, APortMadeOnMainRunsItsOpenAndCloseOnItsLoopThreadFromAnyThreadAndEndsIt) {
  auto p = attach("Printer1", "DOR100");
  // close() is tried from main and from a worker, as both must hand the work to the loop thread.
  for (const bool closeOnWorker : {false, true}) {
    SCOPED_TRACE(closeOnWorker ? "closed on a worker" : "closed on main");
    ASSERT_TRUE(platform::isMainThread());
    auto port = std::make_unique<BluetoothPort>("BT:Printer1", "", 10000, 1);
    // A reference of its own, so the thread can still be asked whether it finished after the port
    // has stopped it.
    const auto loop = port->thread71();
    ASSERT_NE(loop, nullptr);
    // There is nothing to stop yet: the call gives false here and true once the port has been
    // opened and closed.
    EXPECT_FALSE(port->stopThread71());
    std::thread::id opener;
    // Opening from a third thread makes the check sharp: the session must be opened on neither
    // this thread nor main, which leaves the loop thread.
    std::thread([&] {
      opener = std::this_thread::get_id();
      EXPECT_TRUE(port->open());
    }).join();
    // Fetched anew on each use, because the closing fields are filled in only later.
    const auto transcript = [&] { return simulator->lastTranscript(p.accessory); };
    EXPECT_NE(transcript().openedOn, opener);
    EXPECT_NE(transcript().openedOn, std::this_thread::get_id());
    VuvaPrinterStatus_2 status{};
    EXPECT_TRUE(port->getParsedStatus(&status, 2));
    if (closeOnWorker) {
      std::thread([&] { port->close(); }).join();
    } else {
      port->close();
    }
    EXPECT_TRUE(transcript().closed);
    // The session must end on the thread that opened it, whichever thread called close().
    EXPECT_EQ(transcript().closedOn, transcript().openedOn);
    EXPECT_TRUE(port->stopThread71());
    EXPECT_TRUE(loop->isFinished());
  }
}

TEST_F(AccessoryFaultsTest, APortMadeOnAWorkerHasNoLoopThreadAndWorksOnItsCallersThread) {
  auto p = attach("Printer1", "DOR100");
  std::thread::id worker;
  // The test body runs on main, so a port built inside this thread counts as made on a worker.
  // join() comes before the checks below, so worker and the transcript are complete when they are
  // read.
  std::thread([&] {
    worker = std::this_thread::get_id();
    BluetoothPort port("BT:Printer1", "", 10000, 1);
    EXPECT_EQ(port.thread71(), nullptr);
    ASSERT_TRUE(port.open());
    VuvaPrinterStatus_2 status{};
    EXPECT_TRUE(port.getParsedStatus(&status, 2));
    port.close();
  }).join();
  EXPECT_EQ(simulator->lastTranscript(p.accessory).openedOn, worker);
  EXPECT_EQ(simulator->lastTranscript(p.accessory).closedOn, worker);
}

TEST_F(AccessoryFaultsTest, ThePortsDestructorEndsItsSessionAndItsLoopThread) {
  auto p = attach("Printer1", "DOR100");
  std::shared_ptr<platform::Thread> loop;
  {
    // The inner scope ends without a close(), so the destructor alone has to end the session and
    // the thread. loop lives outside it and can be asked afterwards.
    BluetoothPort port("BT:Printer1", "", 10000, 1);
    loop = port.thread71();
    ASSERT_TRUE(port.open());
  }
  EXPECT_TRUE(loop->isFinished());
  EXPECT_TRUE(simulator->lastTranscript(p.accessory).closed);
  EXPECT_EQ(simulator->openSessions(), 0);
}

// --- The Bluetooth module ---------------------------------------------------------

TEST_F(AccessoryFaultsTest, DisconnectPutsTheModuleInCommandModeAndMakesItDropTheLink) {
  auto p = attach("Printer1", "DOR100");
  BluetoothPort port("BT:Printer1", "", 10000, 1);
  ASSERT_TRUE(port.open());
  const double before = elapsedSeconds();
  EXPECT_TRUE(port.disconnect());
  // This is virtual time: the waits inside disconnect() add up to at least 2.5 s but do not slow
  // the test.
  EXPECT_GE(elapsedSeconds() - before, 2.5);
  EXPECT_FALSE(port.isConnected());
  // The module itself dropped the link, so the accessory has also left the manager's list.
  EXPECT_TRUE(manager().connectedAccessories().empty());
  const std::string written = [&] {
    const Bytes w = simulator->lastTranscript(p.accessory).written();
    return std::string(w.begin(), w.end());
  }();
  // The whole transcript is compared, so nothing else may be sent: the three slashes come first
  // without a line end, then two commands, each ended by a carriage return.
  EXPECT_EQ(written, "///AT*AILBA?\rAT*AMWS=10,0,0,0,1,0\r");
}

TEST_F(AccessoryFaultsTest, ModuleRepliesAreFoundInWhatCameSinceTheRequestAndNeverReadPastTheText) {
  struct Case {
    const char* reply;
    std::optional<std::string> title;
    int length;
    std::optional<std::string> expected;
  };
  // The length counts the characters after the title: 12 gives the 7 of *AILBA: and the 12 digits
  // behind it. Length 0 returns all from the title on, and no title returns the part from the line
  // break before OK. An ERROR reply comes back whole even though the title is missing. In the
  // fourth row only 10 characters follow the title, so asking for 20 gives nothing.
  const Case cases[] = {
      {"\r\n*AILBA:0011620A0B0C\r\nOK\r\n", "*AILBA:", 12, "*AILBA:0011620A0B0C"},
      {"\r\n*AILBA:0011620A0B0C\r\nOK\r\n", "*AILBA:", 0, "*AILBA:0011620A0B0C\r\nOK\r\n"},
      {"\r\n*AILBA:0011620A0B0C\r\nOK\r\n", std::nullopt, 12, "\r\nOK\r\n"},
      {"\r\n*AILBA:0011\r\nOK\r\n", "*AILBA:", 20, std::nullopt},  // fewer characters than asked
      {"\r\nOK\r\n", "*AILBA:", 12, std::nullopt},                  // OK without the title
      {"\r\nERROR\r\n", "*AILBA:", 12, "\r\nERROR\r\n"},
      {"*AILBA:0011620A0B0C", "*AILBA:", 12, std::nullopt},  // no OK in time
  };
  auto p = attach("Printer1", "DOR100");
  silence(p, true);
  // Every reply is tried whole and in pieces, and the expected result is the same for both.
  for (const bool split : {false, true}) {
    tools::LinkFaults faults;
    faults.splitReplies = split;
    simulator->setFaults(p.accessory, faults);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.reply) + (split ? " split" : ""));
      // A new port for each case keeps text left unread by one case out of the next.
      BluetoothPort port("BT:Printer1", "", 10000, 1);
      ASSERT_TRUE(port.open());
      const std::string reply = c.reply;
      // The reply is sent before the call that looks for it, so it must also be found when it is
      // already waiting.
      simulator->sendRaw(p.accessory, Bytes(reply.begin(), reply.end()));
      EXPECT_EQ(port.getPrinterResponseWithSettingTitle(c.title, c.length, 500), c.expected);
      port.close();
    }
  }
  // Nothing: none after the limit, a second at least.
  BluetoothPort port("BT:Printer1", "", 10000, 1);
  // Nothing is sent to this port, so the call can only end by its time limit.
  ASSERT_TRUE(port.open());
  const double before = elapsedSeconds();
  EXPECT_EQ(port.getPrinterResponseWithSettingTitle(std::string("*AILBA:"), 12, 500), std::nullopt);
  EXPECT_GT(elapsedSeconds() - before, 1.0);
}

}  // namespace
