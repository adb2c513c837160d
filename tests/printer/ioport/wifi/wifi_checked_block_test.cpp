// The negotiated LAN port's checked block, firmware and DIP-switch requests
// against the emulated negotiated printer.

#include <algorithm>

#include "printer/ioport/wifi/wifi_protocol.h"
#include "tests/printer/ioport/wifi/wifi_test_support.h"

namespace {

using namespace wifi_test;
using printer::VuvaPrinterStatus_2;
using printer::WiFiPort;

// The left side is taken by value, so a chain of + builds up one sequence and leaves the constants
// untouched.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Bytes kNuls16(16, 0x00);
// 0x31 is the digit of channel 1. The byte that comes back for it also decides how long the end
// may wait, as ButtonSecurityLengthensTheEndsWait shows.
const Bytes kDip1Request = {0x1B, 0x23, 0x2C, 0x31, 0x0A, 0x00};
const Bytes kRasterEnd = {0x1B, 0x2A, 0x72, 0x42};
// This and the next four sequences differ only in their fourth byte: 4 clears, 2 starts, 0
// requests, 3 arms and 1 requests at the end.
const Bytes kClear = {0x1B, 0x1D, 0x03, 0x04, 0x00, 0x00};
const Bytes kStart = {0x1B, 0x1D, 0x03, 0x02, 0x00, 0x00};
const Bytes kRequest = {0x1B, 0x1D, 0x03, 0x00, 0x00, 0x00};
const Bytes kArm = {0x1B, 0x1D, 0x03, 0x03, 0x00, 0x00};
const Bytes kRequestAtEnd = {0x1B, 0x1D, 0x03, 0x01, 0x00, 0x00};

// A checked job of the given bytes; the reason it raised, "" for none.
std::string job(WiFiPort& port, const Bytes& data, VuvaPrinterStatus_2* status) {
  // An exception from the begin or from a write skips the remaining steps, so the returned reason
  // belongs to the first step that failed.
  return raised([&] {
    port.beginCheckedBlock(status, 2);
    // writePort may take less than it is offered, so the loop moves on by the count it returns. A
    // job longer than one send would otherwise lose its tail.
    for (std::uint32_t sent = 0; sent < data.size();) {
      sent += port.writePort(data.data(), data.size(), sent, static_cast<std::uint32_t>(data.size() - sent));
    }
    port.endCheckedBlock(status, 2);
  });
}

TEST(WiFiCheckedBlock, WhatTheBeginAndTheEndSend) {
  auto connection = connected(negotiated(address(20, 1)));
  ASSERT_TRUE(connection);
  auto& [p, port] = *connection;
  VuvaPrinterStatus_2 status{};
  const Bytes data = {'h', 'e', 'l', 'l', 'o'};
  ASSERT_EQ(job(*port, data, &status), "");
  EXPECT_EQ(status.offline, 0U);
  // This is the length of the status block the emulated printer sends by default.
  EXPECT_EQ(status.rawLength, 9U);

  const Bytes begin = kNuls16 + kDip1Request + kRasterEnd + kClear + kStart + kRequest + kArm;
  const Bytes end = kNuls16 + kRasterEnd + kRequestAtEnd + kClear;
  // The end asks for the counter at least once, so one request is awaited as well: 50 bytes of
  // begin, 5 of data, 32 of end and 6 for the request make 93.
  ASSERT_TRUE(p.emulator.waitForBytes(begin.size() + data.size() + end.size() + kRequest.size(), 5s));
  const Bytes capture = p.emulator.connectionBytes().at(0);
  const Bytes head = begin + data + end;
  ASSERT_GE(capture.size(), head.size() + kRequest.size());
  // The order matters as much as the content: the counter is cleared and started before the job's
  // data, and the closing request follows the data.
  EXPECT_EQ(Bytes(capture.begin(), capture.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
  // Then only counter requests, one per look at the printer.
  const std::size_t tail = capture.size() - head.size();
  // How many requests follow depends on timing, so only their shape is checked: the rest must
  // divide into whole 6-byte requests.
  EXPECT_EQ(tail % kRequest.size(), 0U);
  for (std::size_t at = head.size(); at + kRequest.size() <= capture.size(); at += kRequest.size()) {
    EXPECT_TRUE(std::equal(kRequest.begin(), kRequest.end(), capture.begin() + static_cast<std::ptrdiff_t>(at)));
  }
  const auto jobs = p.emulator.jobs();
  ASSERT_EQ(jobs.size(), 1U);
  // The emulator counts the five bytes of data alone, not the commands around them.
  EXPECT_EQ(jobs[0].printedBytes, data.size());
}

TEST(WiFiCheckedBlock, ButtonSecurityLengthensTheEndsWait) {
  // Only the top two bits of the channel 1 byte choose the wait: 0x3F gives the same 30000 ms as
  // 0x00, 0x40 gives 20000 and 0x80 gives 15000. With both bits set, as in 0xC0, the begin leaves
  // the wait as it was.
  struct Case {
    std::uint8_t dipSwitch1;
    std::uint32_t endTimeout;
  };
  // With a 10000 ms I/O time-out; the end's wait was 12345 ms before.
  const Case cases[] = {{0x00, 30000}, {0x3F, 30000}, {0x40, 20000}, {0x80, 15000}, {0xC0, 12345}};
  int host = 1;
  for (const auto& c : cases) {
    auto options = negotiated(address(21, host++));
    options.dipSwitch1 = c.dipSwitch1;
    auto connection = connected(options, 10000);
    ASSERT_TRUE(connection);
    auto& [p, port] = *connection;
    // An odd value that no other case yields, so that 0xC0 can be seen to keep it.
    port->setEndCheckedBlockTimeoutMillis(12345);
    VuvaPrinterStatus_2 status{};
    EXPECT_EQ(raised([&] { port->beginCheckedBlock(&status, 2); }), "") << int(c.dipSwitch1);
    EXPECT_EQ(port->endCheckedBlockTimeoutMillis(), c.endTimeout) << int(c.dipSwitch1);
  }
}

TEST(WiFiCheckedBlock, FailuresGiveTheirStepsReasons) {
  struct Case {
    const char* reason;
    std::function<void(tools::PrinterEmulator&)> before;  // before the begin
    std::function<void(tools::PrinterEmulator&)> between;  // after the begin, before the end
    // The case that waits for a reply on the print connection shortens this to 100 ms.
    std::uint32_t ioTimeout = 1000;
  };
  // A fault set before the begin is reported by the begin, and one set between the two by the end.
  // A silent printer is worded differently in each.
  const Case cases[] = {
      {"Printer is offline in beginCheckedBlock.", [](tools::PrinterEmulator& e) { e.setOffline(true); }, nullptr},
      {"Couldn't get printer status in beginCheckedBlock.",
       [](tools::PrinterEmulator& e) { e.model().setNegotiationFault({.silent = true}); }, nullptr},
      // The printer answers nothing on the print connection.
      {"Failed to get timeout value by timeout in beginCheckedBlock.",
       [](tools::PrinterEmulator& e) { e.setReplyCut(0); }, nullptr, 100},
      {"Printer is offline in endCheckedBlock.", nullptr, [](tools::PrinterEmulator& e) { e.setOffline(true); }},
      {"Failed to get printer status in endCheckedBlock.", nullptr,
       [](tools::PrinterEmulator& e) { e.model().setNegotiationFault({.silent = true}); }},
  };
  int host = 1;
  for (const auto& c : cases) {
    // Declared ahead of the connection, so it is destroyed after the port and the emulator.
    PausedClock paused;
    auto connection = connected(negotiated(address(22, host++)), c.ioTimeout);
    ASSERT_TRUE(connection) << c.reason;
    auto& [p, port] = *connection;
    // The port can be open before the emulator has taken the connection. Waiting here makes the
    // fault strike an established connection.
    ASSERT_TRUE(p.emulator.waitForConnections(1, 5s));
    VuvaPrinterStatus_2 status{};
    if (c.before) c.before(p.emulator);
    std::string reason = raised([&] { port->beginCheckedBlock(&status, 2); });
    // The end runs only when the begin raised nothing, so a begin that wrongly succeeds shows up
    // as a different reason below.
    if (reason.empty()) {
      if (c.between) c.between(p.emulator);
      reason = raised([&] { port->endCheckedBlock(&status, 2); });
    }
    EXPECT_EQ(reason, c.reason);
    // The status is filled in before the exception is raised, so the caller can still read why the
    // job was refused.
    if (std::string(c.reason).starts_with("Printer is offline")) {
      EXPECT_EQ(status.offline, 1U) << c.reason;
    }
  }
}

TEST(WiFiCheckedBlock, TheEndsLimitIsItsOwnTimeOut) {
  PausedClock paused;
  auto connection = connected(negotiated(address(23, 1)), 1000);
  ASSERT_TRUE(connection);
  auto& [p, port] = *connection;
  // Well above the 1000 ms I/O time-out given to connected, so the measured time tells which of
  // the two the end obeys.
  port->setEndCheckedBlockTimeoutMillis(15000);
  // Not armed: the counter stays 0.
  const auto start = paused.clock->now();
  VuvaPrinterStatus_2 status{};
  EXPECT_EQ(raised([&] { port->endCheckedBlock(&status, 2); }),
            "Failed to get a response from printer by timeout in endCheckedBlock.");
  EXPECT_GE(millisBetween(start, paused.clock->now()), 15000.0);
  // The 2000 ms of slack allow for the last look at the printer, which may run past the limit.
  EXPECT_LT(millisBetween(start, paused.clock->now()), 17000.0);
}

TEST(WiFiCheckedBlock, RepliesSplitIntoBytesOrAfterJunkStillServe) {
  // A header of length 0 (it carries the signature), a whole 9-byte status
  // block, a stray byte.
  const Bytes junk = {0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x23, 0x86, 0, 0, 0, 0, 0, 0, 0, 0x55};
  struct Case {
    const char* what;
    bool split;
    Bytes junk;
  };
  const Case cases[] = {{"split", true, {}}, {"junk", false, junk}, {"split and junk", true, junk}};
  int host = 1;
  for (const auto& c : cases) {
    auto options = negotiated(address(24, host++));
    // Bit 6 serves two checks: it makes the end's wait 20000 ms and shows up as DIPSW17.
    options.dipSwitch1 = 0x40;
    options.dipSwitch2 = 0x81;
    options.firmware = "RAD143IIIW (RAD_O-001) Ver3.1 a";
    // The printer is built by hand here, because splitting and junk must be set before the port
    // opens.
    Printer p(options);
    ASSERT_TRUE(p.started);
    p.emulator.setSplitReplies(c.split);
    p.emulator.model().setReplyJunk(c.junk);
    auto port = open(options.address, 10000);
    ASSERT_TRUE(port) << c.what;
    VuvaPrinterStatus_2 status{};
    EXPECT_EQ(job(*port, {'o', 'k'}, &status), "") << c.what;
    // The wait comes from the DIP-switch reply read during the begin, so 20000 proves that this
    // reply was found among the pieces or the junk.
    EXPECT_EQ(port->endCheckedBlockTimeoutMillis(), 20000U) << c.what;
    printer::FirmwareDictionary firmware;
    EXPECT_EQ(raised([&] { firmware = port->getFirmwareInformation(); }), "") << c.what;
    EXPECT_EQ(firmware[printer::kFirmwareVersionKey], "3.1 a") << c.what;
    printer::DipSwitchDictionary dip;
    EXPECT_EQ(raised([&] { dip = port->getDipSwitchInformation(); }), "") << c.what;
    EXPECT_EQ(dip["DIPSW17"], "YES") << c.what;
    EXPECT_EQ(dip["DIPSW21"], "YES") << c.what;
  }
}

// --- Printer information -------------------------------------------------------

TEST(WiFiInformation, ModelAndVersionFromTheFirmwareText) {
  struct Case {
    const char* firmware;
    const char* reason;
    const char* model;
    const char* version;
  };
  // The text is cut at "ver" in any letter case. "rad143w ver2" gives "rad143w ", with its space
  // kept, and "2". An empty model is accepted, as with "VER1.0", but a missing "ver" or nothing
  // behind it raises.
  const Case cases[] = {
      {"RAD143IIIW (RAD_O-001) Ver3.1 a", "", "RAD143IIIW (RAD_O-001) ", "3.1 a"},
      {"rad143w ver2", "", "rad143w ", "2"},
      {"VER1.0", "", "", "1.0"},
      {"RAD143IIIW (RAD_O-001)", "Failed to get model name in getFirmwareInformation.", "", ""},
      {"RAD143IIIW (RAD_O-001) Ver", "Failed to get F/W version in getFirmwareInformation.", "", ""},
  };
  int host = 1;
  for (const auto& c : cases) {
    auto options = negotiated(address(25, host++));
    options.firmware = c.firmware;
    auto connection = connected(options);
    ASSERT_TRUE(connection);
    auto& [p, port] = *connection;
    // Nothing is kept until the printer has been asked.
    EXPECT_EQ(port->firmwareInformation(), "");
    printer::FirmwareDictionary firmware;
    EXPECT_EQ(raised([&] { firmware = port->getFirmwareInformation(); }), c.reason) << c.firmware;
    // The text is kept, whatever could be made of it.
    EXPECT_EQ(port->firmwareInformation(), c.firmware);
    if (*c.reason == '\0') {
      EXPECT_EQ(firmware[printer::kModelNameKey], c.model) << c.firmware;
      EXPECT_EQ(firmware[printer::kFirmwareVersionKey], c.version) << c.firmware;
      EXPECT_EQ(port->getFirmwareInformation2(), firmware) << c.firmware;
    }
  }
}

TEST(WiFiInformation, FirmwareOfAnOfflinePrinter) {
  auto connection = connected(negotiated(address(26, 1)));
  ASSERT_TRUE(connection);
  auto& [p, port] = *connection;
  p.emulator.setOffline(true);
  EXPECT_EQ(raised([&] { port->getFirmwareInformation(); }), "Device is offline in getFirmwareInformation.");
  // The offline state is learned by UDP, so the request is never written to the print connection.
  EXPECT_EQ(p.emulator.receivedBytes(), 0U);
}

TEST(WiFiInformation, DipSwitchesOfBothChannels) {
  auto options = negotiated(address(27, 1));
  options.dipSwitch1 = 0x81;
  options.dipSwitch2 = 0x00;
  auto connection = connected(options);
  ASSERT_TRUE(connection);
  auto& [p, port] = *connection;
  // Empty until both channels have been fetched by getDipSwitchInformation.
  EXPECT_EQ(port->dipSwitchInformation(), std::nullopt);
  // Fetching a single channel returns its raw text: the digit 0x32, then the switch byte.
  EXPECT_EQ(port->retrieveDipSwitchInformation(2), (Bytes{0x32, 0x00}));
  const auto dip = port->getDipSwitchInformation();
  for (const auto& [key, value] : dip) {
    EXPECT_EQ(value, key == "DIPSW11" || key == "DIPSW18" ? "YES" : "NO") << key;
  }
  EXPECT_EQ(dip.size(), 16U);
  // The raw texts are kept with channel 1 first, the form Util::generateDipSwitchInformation
  // takes.
  EXPECT_EQ(port->dipSwitchInformation(), (std::vector<Bytes>{{0x31, 0x81}, {0x32, 0x00}}));
}

TEST(WiFiInformation, ADipReplyWithoutItsSwitchByteIsNone) {
  auto connection = connected(negotiated(address(28, 1)));
  ASSERT_TRUE(connection);
  auto& [p, port] = *connection;
  // The raw bytes below travel on the accepted connection, so it must exist first.
  ASSERT_TRUE(p.emulator.waitForConnections(1, 5s));
  // Ahead of the printer's own reply: the channel digit alone.
  p.emulator.sendRaw({0x1B, 0x23, 0x2C, 0x31, 0x0A, 0x00});
  // The framing is complete but holds only the digit, so the text is one byte long and too short
  // to carry switches. The call raises instead of waiting for the printer's own reply.
  EXPECT_EQ(raised([&] { port->getDipSwitchInformation(); }),
            "Failed to get dip switch information in getDipSwitchInformation.");
  // The failed attempt leaves nothing behind, so a later caller cannot mistake half a result for a
  // whole one.
  EXPECT_EQ(port->dipSwitchInformation(), std::nullopt);
}

}  // namespace
