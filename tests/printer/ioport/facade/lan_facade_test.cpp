// The port facade on the LAN port API against the emulated printer: which
// handle a name and settings open, the error forms, the model and version
// from the firmware text, the DIP-switch gate, the portable printers' firmware
// gate and the cash drawer unit's button security.

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "platform/log.h"
#include "printer/ioport/facade/da_zera.h"
#include "printer/ioport/tcp_port.h"
#include "printer/ioport/wtcp_port.h"
#include "tests/printer/ioport/facade/error_forms.h"
#include "tests/printer/ioport/lan_test_support.h"
#include "tests/support/runtime.h"

namespace {

using namespace lan_test;
using printer::DAZera;
using printer::PortException;
using printer::VuvaPrinterStatus_2;

// 127.18.<group>.<host>: the facade tests' own addresses.
std::string at(int group, int host) { return "127.18." + std::to_string(group) + "." + std::to_string(host); }

// With the status port and the model query switched off, the emulator can be recognised only over
// the print connection, and its firmware text decides the version.
tools::EmulatorOptions portablePrinter(const std::string& address, const std::string& firmware) {
  tools::EmulatorOptions o;
  o.address = address;
  o.printer = tools::EmulatedPrinter::Portable;
  o.firmware = firmware;
  o.listenStatusPort = false;
  o.answerModelQuery = false;
  return o;
}

// Gives the reason of a PortException, or "" when nothing was thrown, so one comparison covers
// both success and failure. Other exceptions pass through and fail the test.
std::string raised(const std::function<void()>& run) {
  try {
    run();
  } catch (const PortException& e) {
    return e.reason();
  }
  return "";
}

// The begin and end sequences differ only in their fourth byte, 0x05 against 0x06, so a search has
// to compare the whole sequence.
const Bytes kPortableBegin = {0x1B, 0x1C, 0x15, 0x05, 0x00, 0x00};
const Bytes kPortableEnd = {0x1B, 0x1C, 0x15, 0x06, 0x00, 0x00};

// True when the needle appears as one unbroken run, wherever it starts.
bool holds(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// "TCP:" and "tcp:" open a port but the mixed "Tcp:" does not. The a in "portable" leaves
// keep-alive on, while the setting "a" turns it off; the portable port takes its n after a
// semicolon.
TEST(LanFacade, HandleByNameAndSettings) {
  Printer vuvaPrinter(vuva(at(1, 1)));
  Printer portable(portablePrinter(at(1, 2), "ZA-Z300 Ver2.4"));
  ASSERT_TRUE(vuvaPrinter.started && portable.started);
  struct Case {
    std::string name;
    std::optional<std::string> settings;
    int kind;  // -1: no port
    std::uint32_t keepNagle, keepAlive;
  };
  const std::string v = at(1, 1);
  const std::string w = at(1, 2);
  const Case cases[] = {
      {"TCP:" + v, "", 0, 0, 1},
      {"TCP:" + v, std::nullopt, 0, 0, 1},
      {"tcp:" + v, "n", 0, 1, 1},
      {"TCP:" + v, "escpos", 0, 0, 1},
      {"TCP:" + v, "a", 0, 0, 0},
      {"Tcp:" + v, "", -1, 0, 0},
      {"TCP:" + w, "portable", 1, 0, 1},
      {"TCP:" + w, "mini", 1, 0, 1},
      {"TCP:" + w, "Portable;l", 1, 0, 1},
      {"TCP:" + w, "portable;n", 1, 1, 1},
  };
  for (const auto& c : cases) {
    // The port asks for 3000 ms, yet the checks below expect 10000 for both time-outs: a shorter
    // request is raised.
    auto port = DAZera::getPort(c.name, c.settings, 3000);
    ASSERT_EQ(port != nullptr, c.kind >= 0) << c.name << " " << c.settings.value_or("(nil)");
    if (!port) continue;
    printer::LanPortHandle* h = port->lanPortHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(static_cast<int>(h->kind), c.kind) << c.settings.value_or("(nil)");
    // The handle's kind decides which context accessor fits, so it is checked before either one is
    // used.
    if (c.kind == 0) {
      EXPECT_EQ(printer::tcpContext(h)->keepNagle, c.keepNagle) << c.settings.value_or("(nil)");
      EXPECT_EQ(printer::tcpContext(h)->keepAlive, c.keepAlive) << c.settings.value_or("(nil)");
    } else {
      EXPECT_EQ(printer::portableContext(h)->keepNagle, c.keepNagle) << c.settings.value_or("(nil)");
      EXPECT_EQ(printer::portableContext(h)->keepAlive, c.keepAlive) << c.settings.value_or("(nil)");
    }
    EXPECT_EQ(port->timeoutMillis(), 10000U);
    EXPECT_EQ(port->endCheckedBlockTimeoutMillis(), 10000U);
    EXPECT_EQ(printer::GetEndCheckedBlockTimeoutMillis(h), 10000U);
    // Missing settings read back as an empty string, the same as settings given empty.
    EXPECT_EQ(port->portSettings(), c.settings.value_or(""));
    EXPECT_TRUE(port->connected());
    EXPECT_TRUE(port->disconnect());
  }
}

TEST(LanFacade, ACheckedJob) {
  Printer p(vuva(at(2, 1)));
  ASSERT_TRUE(p.started);
  auto port = DAZera::getPort(p.portName, "", 10000);
  ASSERT_TRUE(port);
  const Bytes job = {'H', 'e', 'l', 'l', 'o', '\n'};
  VuvaPrinterStatus_2 status{};
  port->beginCheckedBlock(&status, 2);
  // The count returned must be the whole job, not just a non-zero number.
  EXPECT_EQ(port->writePort(job.data(), job.size(), 0, static_cast<std::uint32_t>(job.size())), job.size());
  port->endCheckedBlock(&status, 2);
  EXPECT_EQ(status.etbCounter, 2);
  EXPECT_TRUE(port->getOnlineStatus());
  // Only the job's own bytes count as printed; what the port sends to open and close the block is
  // left out.
  EXPECT_EQ(p.emulator.printedBytes(), job.size());
  DAZera::releasePort(port);
  EXPECT_TRUE(p.emulator.waitUntilIdle(5s));
}

TEST(LanFacade, ErrorFormsOnALostPrinter) {
  Printer p(vuva(at(3, 1)));
  ASSERT_TRUE(p.started);
  auto port = DAZera::getPort(p.portName, "", 10000);
  ASSERT_TRUE(port);
  // The printer goes away: its connection is closed and nothing listens.
  p.emulator.stop();
  // A connection closed by the peer becomes readable, so this waits up to 10 s until the closure
  // has reached the port's socket. Otherwise the first status could run before it. The socket
  // still belongs to the port and is only watched here.
  pollfd closed{printer::tcpContext(port->lanPortHandle())->socket, POLLIN, 0};
  ASSERT_EQ(::poll(&closed, 1, 10000), 1);

  // The first status finds the connection closed; from then on every
  // operation fails to reconnect.
  VuvaPrinterStatus_2 s{};
  EXPECT_EQ(raised([&] { port->getParsedStatus(&s, 2); }), "Native GetParsedStatusEx failed");
  // Each form runs twice in there, with and without an error object, so the failure has to be
  // lasting. A lost LAN connection makes a read fail by itself, hence no oversized read.
  facade_test::expectErrorObjects(facade_test::errorForms(*port, false));
}

TEST(LanFacade, ModelAndVersionFromTheFirmwareText) {
  struct Case {
    const char* firmware;
    const char* interfaceName;
    const char* settings;
    std::optional<std::string> model;
    std::optional<std::string> version;
  };
  const Case cases[] = {
      {"RIV654 (RAD_O-001) Ver2.1a", "ZEZI-ZE05/06", "", "RIV654 (RAD_O-001) ", "2.1"},
      {"S7KR0123", "ZEZI-ZE05/06", "", "VU700", "0123"},
      {"S7AB12", "ZEZI-ZE05/06", "", "VU700", "AB12"},
      // The model query names the unit; its firmware is not asked.
      {"RAD143 (RAD_O-001) Ver3.0", "DOR100LAN", "", "DOR100LAN", std::nullopt},
      // A fixed port reports neither.
      {"RIV654 (RAD_O-001) Ver2.1a", "ZEZI-ZE05/06", "9103", std::nullopt, std::nullopt},
      {"RIV654 ver", "ZEZI-ZE05/06", "", "RIV654 ", std::nullopt},
      // "ver" in any case counts, even inside a word.
      {"no version here", "ZEZI-ZE05/06", "", "no ", std::nullopt},
      {"RAD143 (RAD_O-001)", "ZEZI-ZE05/06", "", std::nullopt, std::nullopt},
  };
  int host = 1;
  for (const auto& c : cases) {
    auto options = vuva(at(4, host++));
    options.firmware = c.firmware;
    options.interfaceName = c.interfaceName;
    // The fixed port in the settings only works if the emulator listens there as well.
    if (std::string(c.settings) == "9103") options.printPort = 9103;
    Printer p(options);
    ASSERT_TRUE(p.started);
    auto port = DAZera::getPort(p.portName, c.settings, 10000);
    ASSERT_TRUE(port) << c.firmware;
    const auto dictionary = port->getFirmwareInformation();
    // The dictionary holds both keys even when nothing was found, with "" as the value; at() would
    // throw on a missing key. The accessors below keep the difference and return nullopt.
    EXPECT_EQ(dictionary.at("ModelName"), c.model.value_or("")) << c.firmware;
    EXPECT_EQ(dictionary.at("FirmwareVersion"), c.version.value_or("")) << c.firmware;
    EXPECT_EQ(port->modelNameFromFirmwareInformation(), c.model) << c.firmware;
    EXPECT_EQ(port->firmwareVersionFromFirmwareInformation(), c.version) << c.firmware;
  }
}

// The unit is checked as well as its version: a receipt printer with firmware 2.1 is refused with
// the model's message, a cash drawer unit with 1.0 or 1.05 with the firmware's.
TEST(LanFacade, DipSwitchesOnlyFromCashDrawerUnitsPastFirmware1_0) {
  struct Case {
    const char* interfaceName;
    const char* firmware;
    const char* raised;  // "" for the dictionary
  };
  const Case cases[] = {
      {"RA-VezIder", "RA-VezIder Ver2.10", ""},
      {"RA-VezIder", "RA-VezIder Ver1.0", "This version of firmware is not supported this method"},
      {"RA-VezIder", "RA-VezIder Ver1.05", "This version of firmware is not supported this method"},
      {"ZEZI-ZE05/06", "RIV654 (RAD_O-001) Ver2.1a", "This model is not supported this method"},
  };
  int host = 1;
  for (const auto& c : cases) {
    auto options = vuva(at(5, host++));
    options.interfaceName = c.interfaceName;
    options.firmware = c.firmware;
    // 0x81 has its lowest and highest bits set, which are switches 1 and 8 of the first group:
    // DIPSW11 and DIPSW18. 0x02 is switch 2 of the second group: DIPSW22.
    options.dipSwitch1 = 0x81;
    options.dipSwitch2 = 0x02;
    Printer p(options);
    ASSERT_TRUE(p.started);
    auto port = DAZera::getPort(p.portName, "", 10000);
    ASSERT_TRUE(port);
    printer::DipSwitchDictionary d;
    // The assignment happens inside the call, so a refusal leaves d empty and the remaining checks
    // are skipped.
    EXPECT_EQ(raised([&] { d = port->getDipSwitchInformation(); }), c.raised) << c.firmware;
    if (*c.raised) continue;
    std::string on;
    // Collects the keys that are on into one text; the expected order relies on the dictionary
    // being walked in key order.
    for (const auto& [key, value] : d) on += value == "YES" ? key + " " : "";
    EXPECT_EQ(on, "DIPSW11 DIPSW18 DIPSW22 ");
    // Switches that are off are listed too: eight for each of the two bytes.
    EXPECT_EQ(d.size(), 16U);
    const auto texts = port->dipSwitchInformation();
    ASSERT_TRUE(texts);
    EXPECT_EQ(*texts, (std::vector<Bytes>{{0x31, 0x81}, {0x32, 0x02}}));
  }
}

TEST(LanFacade, PortableFirmwareBefore2_4HasNoCheckedBlock) {
  struct Case {
    const char* firmware;
    bool block;
  };
  // 2.4 itself is enough for a block. A text without a version is treated like an old one.
  const Case cases[] = {{"ZA-Z300 Ver2.3", false}, {"ZA-Z300 Ver2.4", true}, {"ZA-Z300", false}};
  int host = 1;
  for (const auto& c : cases) {
    Printer p(portablePrinter(at(6, host++), c.firmware));
    ASSERT_TRUE(p.started);
    auto port = DAZera::getPort(p.portName, "portable", 10000);
    ASSERT_TRUE(port) << c.firmware;
    // Without a block the begin is only a status: what the printer answers
    // is what the caller gets.
    if (!c.block) p.emulator.setPaperEmpty(true);
    VuvaPrinterStatus_2 begun{};
    port->beginCheckedBlock(&begun, 2);
    EXPECT_EQ(port->checkedBlockSupport(), c.block) << c.firmware;
    // Only the cases without a block have their paper emptied, so 1 shows that the begin passed on
    // a live status. With a block the paper is present and the field stays 0.
    EXPECT_EQ(begun.receiptPaperEmpty, c.block ? 0U : 1U) << c.firmware;
    // Paper is put back before the job, so that the write and the end meet a ready printer.
    p.emulator.setPaperEmpty(false);
    const Bytes job = {'x', 'y', 'z'};
    EXPECT_EQ(port->writePort(job.data(), 3, 0, 3), 3U);
    VuvaPrinterStatus_2 ended{};
    port->endCheckedBlock(&ended, 2);
    ASSERT_TRUE(p.emulator.waitForBytes(3, 5s));
    // The last connection is the one that carried the job; its raw bytes show whether the block
    // commands really went out.
    const Bytes sent = p.emulator.connectionBytes().back();
    EXPECT_EQ(holds(sent, kPortableBegin), c.block) << c.firmware;
    EXPECT_EQ(holds(sent, kPortableEnd), c.block) << c.firmware;
  }
}

TEST(LanFacade, ButtonSecurityLengthensTheEnd) {
  struct Case {
    std::uint8_t dipSwitch1;
    const char* firmware;
    std::uint32_t end;
  };
  // The two highest bits of the first switch byte select the limit: 0x40 gives 20 s, 0x80 gives 15
  // s, 0x00 gives 30 s, and 0xC0 leaves the 10 s of the open. Firmware 2.0 qualifies, while 1.9
  // keeps 10 s with the same switch that gives 20 s on 2.1.
  const Case cases[] = {
      {0x40, "RA-VezIder Ver2.1", 20000},
      {0x80, "RA-VezIder Ver2.1", 15000},
      {0x00, "RA-VezIder Ver2.0", 30000},
      {0xC0, "RA-VezIder Ver2.1", 10000},
      {0x40, "RA-VezIder Ver1.9", 10000},
  };
  int host = 1;
  for (const auto& c : cases) {
    auto options = vuva(at(7, host++));
    options.interfaceName = "RA-VezIder";
    options.firmware = c.firmware;
    options.dipSwitch1 = c.dipSwitch1;
    Printer p(options);
    ASSERT_TRUE(p.started);
    auto port = DAZera::getPort(p.portName, "", 10000);
    ASSERT_TRUE(port);
    VuvaPrinterStatus_2 s{};
    port->beginCheckedBlock(&s, 2);
    // The longer limit must be in place right after the begin, since the end that follows waits by
    // it.
    EXPECT_EQ(port->endCheckedBlockTimeoutMillis(), c.end) << c.firmware << " " << int(c.dipSwitch1);
    port->endCheckedBlock(&s, 2);
    // The facade's value must also have reached the handle, because the LAN port API reads its
    // limit there.
    EXPECT_EQ(printer::GetEndCheckedBlockTimeoutMillis(port->lanPortHandle()), c.end);
  }
}

TEST(LanFacade, OfflinePrinter) {
  Printer p(vuva(at(8, 1)));
  ASSERT_TRUE(p.started);
  auto port = DAZera::getPort(p.portName, "", 10000);
  ASSERT_TRUE(port);
  p.emulator.setCoverOpen(true);
  // Polls, as the cover change may take a moment to show in the status.
  ASSERT_TRUE(tests::eventually([&] { return !port->getOnlineStatus(); }));
  VuvaPrinterStatus_2 s{};
  // The checked block gives the offline status instead of failing.
  port->beginCheckedBlock(&s, 2);
  EXPECT_EQ(s.offline, 1U);
  EXPECT_EQ(s.coverOpen, 1U);
  port->endCheckedBlock(&s, 2);
  EXPECT_EQ(s.offline, 1U);
  // An offline printer gives no firmware.
  EXPECT_EQ(raised([&] { port->getFirmwareInformation(); }), "Native GetFirmwareInformation failed");
}

TEST(LanFacade, ALanOpenDoesNotWaitForAnother) {
  // A printer that takes the connection but never greets holds its open for
  // the whole time-out.
  Printer dead(vuva(at(9, 1)));
  Printer live(vuva(at(9, 2)));
  ASSERT_TRUE(dead.started && live.started);
  dead.emulator.setNeverAccept(true);
  // Written by the opening thread and read by this one, so it has to be atomic.
  std::atomic<bool> deadReturned{false};
  // The thread borrows dead and deadReturned by reference and must be joined before they go out of
  // scope. The flag is set whatever the open gave.
  std::thread opening([&] {
    auto port = DAZera::getPort(dead.portName, "", 10000);
    deadReturned = true;
  });
  // The dead open is under way once the printer has seen its model query.
  ASSERT_TRUE(tests::eventually([&] { return dead.emulator.modelQueries() > 0; }));
  auto port = DAZera::getPort(live.portName, "", 10000);
  ASSERT_TRUE(port);
  VuvaPrinterStatus_2 s{};
  port->beginCheckedBlock(&s, 2);
  port->endCheckedBlock(&s, 2);
  DAZera::releasePort(port);
  // The live port has opened, run a block and been released by now. If opens shared a lock, the
  // live one would have waited for the dead one and the flag would be set.
  EXPECT_FALSE(deadReturned);
  // Lifts the hold before joining, so the join is not left to a printer that still refuses to
  // greet.
  dead.emulator.setNeverAccept(false);
  opening.join();
}

}  // namespace
