/*
 * Runs WBluetoothPort against a simulated portable printer, which has its own one-byte status and
 * its own begin and end commands. A begin first exchanges a begin and end pair, then reads the
 * firmware, then opens the block that the data goes into; the end waits for the printer's answer.
 * Tests check the bytes sent, inject replies, or withhold the answer and measure how long a call
 * waits. The last test replaces the clock, so that a pause throws in the middle of an end, and
 * checks the lines logged.
 */
#include "printer/ioport/accessory/wbluetooth_port.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/log.h"
#include "printer/ioport/port_exception.h"
#include "printer/ioport/wtcp_port.h"
#include "tests/printer/ioport/accessory/accessory_fixture.h"

namespace {

using printer::Bytes;
using printer::VuvaPrinterStatus_2;
using printer::WBluetoothPort;

class WBluetoothPortTest : public tests::AccessoryFixture {
 protected:
  // The printer kind and firmware are overwritten whatever the caller passes; the other options
  // are kept.
  tests::SimulatedPrinter portable(tools::PrinterSettings options = {}) {
    options.printer = tools::EmulatedPrinter::Portable;
    options.firmware = "ZA-Z310 Ver1.4";
    return attach("Mobile1", "ZA-Z310", options);
  }
};

TEST_F(WBluetoothPortTest, TheOneByteStatusNeedsBitsFourAndFiveAndSetsTheFlagsOfItsLowBits) {
  auto p = portable();
  WBluetoothPort port("BT:Mobile1", "mini", 10000);
  ASSERT_TRUE(port.open());
  struct Case {
    std::uint8_t reply;
    bool answered;
    std::uint32_t offline, paperEmpty, coverOpen;
  };
  // Bits 4 and 5 must both be set, so 0x20 and 0x10 are no answer. Bit 0 means paper empty, bit 1
  // cover open, and either one also sets offline: 0x32 gives cover open and offline.
  const Case cases[] = {{0x30, true, 0, 0, 0},
                        {0x31, true, 1, 1, 0},
                        {0x32, true, 1, 0, 1},
                        {0x3F, true, 1, 1, 1},
                        {0x20, false, 0, 0, 0},
                        {0x10, false, 0, 0, 0}};
  // Keeps the model from answering the port's request, so the injected byte is the only reply.
  silence(p, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.reply));
    VuvaPrinterStatus_2 status{};
    // A value the port has to overwrite. Without it, the check for 0 below would pass even if the
    // field were left alone.
    status.etbCounter = 9;
    simulator->sendRaw(p.accessory, {c.reply});
    const double before = elapsedSeconds();
    // The last argument is the limit in seconds. An invalid byte does not end the read early, so
    // those cases take more than three seconds.
    EXPECT_EQ(port.getParsedStatus(&status, 2, 3), c.answered);
    if (!c.answered) {
      EXPECT_GT(elapsedSeconds() - before, 3.0);
      continue;
    }
    EXPECT_EQ(status.offline, c.offline);
    EXPECT_EQ(status.receiptPaperEmpty, c.paperEmpty);
    EXPECT_EQ(status.coverOpen, c.coverOpen);
    EXPECT_EQ(status.etbCounter, 0);
    EXPECT_EQ(status.rawLength, 1U);
    // Only the four meaningful bits are stored: 0x3F is kept as 0x33.
    EXPECT_EQ(status.raw[0], c.reply & 0x33);
  }
  // The printer's own answers.
  silence(p, false);
  p.printer->setCoverOpen(true);
  bool online = true;
  // The return value says that the status was read, and the printer's state comes back through the
  // pointer. The open cover alone makes it offline.
  ASSERT_TRUE(port.getOnlineStatus(&online));
  EXPECT_FALSE(online);
  const Bytes w = simulator->lastTranscript(p.accessory).written();
  EXPECT_EQ(Bytes(w.end() - 2, w.end()), (Bytes{0x1B, 0x76}));
}

TEST_F(WBluetoothPortTest, ABlockSendsBeginAndEndThenTheFirmwareRequestThenBeginAndEndsOnTheAnswer) {
  auto p = portable();
  WBluetoothPort port("BT:Mobile1", "mini", 10000);
  ASSERT_TRUE(port.open());
  ASSERT_TRUE(port.beginCheckedBlock());
  // The test never asked for the firmware: the begin fetched it.
  EXPECT_EQ(port.firmwareInformation(), "ZA-Z310 Ver1.4");
  const Bytes data = {'h', 'i', '\n'};
  ASSERT_EQ(port.write(data.data(), data.size()), 3);
  ASSERT_TRUE(port.endCheckedBlock());
  Bytes expected(printer::beginCommand, printer::beginCommand + 6);
  // The first begin is closed at once, before the firmware request, so the data goes into a second
  // block of its own.
  expected.insert(expected.end(), printer::endCommand, printer::endCommand + 6);
  expected.insert(expected.end(), {0x1B, 0x1D});
  expected.insert(expected.end(), printer::beginCommand, printer::beginCommand + 6);
  expected.insert(expected.end(), data.begin(), data.end());
  expected.insert(expected.end(), printer::endCommand, printer::endCommand + 6);
  EXPECT_EQ(simulator->lastTranscript(p.accessory).written(), expected);
  EXPECT_FALSE(port.retrieveDipSwitchInformation());
}

TEST_F(WBluetoothPortTest, ThePrintersAnswerMayBe0x27) {
  auto p = portable();
  p.printer->setBlockAnswers({0x27});
  WBluetoothPort port("BT:Mobile1", "mini", 10000);
  ASSERT_TRUE(port.open());
  EXPECT_TRUE(port.beginCheckedBlock());
  EXPECT_TRUE(port.endCheckedBlock());
}

TEST_F(WBluetoothPortTest, TheBeginAndTheEndGiveUpAfterTheirLimitsInWholeSeconds) {
  struct Case {
    bool begin;
    std::uint32_t millis;
    double seconds;
  };
  // Ten seconds is the least either call waits: 3000 and 5000 ms both give 10 s. Above that the
  // given time counts, so 15000 ms gives 15 s.
  const Case cases[] = {{true, 3000, 10}, {true, 10000, 10}, {true, 15000, 15}, {false, 5000, 10}, {false, 30000, 30}};
  auto p = portable();
  p.printer->setBlockAnswers({0x25});  // no answer
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.begin ? "begin " : "end ") + std::to_string(c.millis));
    // A begin takes its limit from the constructor. For an end the constructor gets a fixed 10000
    // ms, so a wait of 30 s can only come from the setter below.
    WBluetoothPort port("BT:Mobile1", "mini", c.begin ? c.millis : 10000);
    ASSERT_TRUE(port.open());
    port.setEndCheckedBlockTimeoutMillis(c.millis);
    const double before = elapsedSeconds();
    EXPECT_FALSE(c.begin ? port.beginCheckedBlock() : port.endCheckedBlock());
    const double took = elapsedSeconds() - before;
    EXPECT_GT(took, c.seconds);
    EXPECT_LT(took, c.seconds + 1.5);
    port.close();
  }
}

TEST_F(WBluetoothPortTest, AFirmwareReplyIsTakenWhenItEndsEvenSplitByteByByte) {
  auto p = portable();
  tools::LinkFaults faults;
  // The reply arrives one byte at a time, so the read must collect until the text is complete and
  // not stop at the first piece.
  faults.splitReplies = true;
  simulator->setFaults(p.accessory, faults);
  WBluetoothPort port("BT:Mobile1", "mini", 10000);
  ASSERT_TRUE(port.open());
  ASSERT_TRUE(port.retrieveFirmwareInformation());
  EXPECT_EQ(port.firmwareInformation(), "ZA-Z310 Ver1.4");
  // One byte alone is no reply: the read waits on to its limit.
  silence(p, true);
  simulator->sendRaw(p.accessory, {0x41});
  EXPECT_FALSE(port.retrieveFirmwareInformation());
}

TEST_F(WBluetoothPortTest, AnOpenUsesAUsbAccessoryTooButNeedsTheMakerAndProtocol) {
  attach("MobileU", "ZA-Z310U");
  WBluetoothPort port("BT:MobileU", "mini", 10000);
  // BluetoothPort skips a USB model when it looks for a printer, but this port opens it.
  EXPECT_TRUE(port.open());
  EXPECT_EQ(port.result71(), std::optional<bool>(true));
  port.close();
  WBluetoothPort none("BT:Nobody", "mini", 10000);
  EXPECT_FALSE(none.open());
  EXPECT_FALSE(none.isConnected());
  none.close();
}

}  // namespace

namespace {

// A clock whose pauses fail, so that the end of a block meets an exception.
class FailingClock final : public platform::Clock {
 public:
  // Time stands still at one value, so a deadline can never pass. The end can only leave its wait
  // through the exception from sleepUntil.
  platform::TimePoint now() const override { return platform::TimePoint{}; }
  void sleepUntil(platform::TimePoint) override { throw printer::PortException("pause refused"); }
  bool waitUntil(std::condition_variable&, std::unique_lock<std::mutex>&, platform::TimePoint,
                 const std::function<bool()>& pred) override {
    // Returns at once with the condition as it stands, so nothing blocks on a clock that does not
    // move.
    return pred();
  }
};

TEST_F(WBluetoothPortTest, AnExceptionDuringTheEndIsLoggedPartByPartAndPassedOn) {
  portable();
  std::thread([&] {
    // Made off the main thread: no loop thread shares the failing clock.
    WBluetoothPort port("BT:Mobile1", "mini", 10000);
    ASSERT_TRUE(port.open());
    // The capture starts after the open, so lines logged by the open do not count towards the six
    // expected.
    platform::ScopedLogCapture log;
    {
      // The inner scope limits the failing clock to the end of the block. The close further down
      // runs on the normal clock again and cannot meet the same exception.
      platform::ScopedClock failing(std::make_shared<FailingClock>());
      EXPECT_THROW(port.endCheckedBlock(), printer::PortException);
    }
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 6U);
    EXPECT_EQ(lines[0].rfind("[", 0), 0U);
    EXPECT_NE(lines[0].find("wbluetooth_port.cpp"), std::string::npos);
    EXPECT_NE(lines[0].find("endCheckedBlock] "), std::string::npos);
    EXPECT_EQ(lines[1], "name: PortException");
    EXPECT_EQ(lines[2], "description: pause refused");
    EXPECT_EQ(lines[3], "debugdescription: pause refused");
    EXPECT_EQ(lines[4], "reason: pause refused");
    EXPECT_EQ(lines[5], "userInfo: (null)");
    port.close();
  }).join();
}

}  // namespace
