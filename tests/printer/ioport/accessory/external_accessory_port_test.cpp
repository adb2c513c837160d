/*
 * Drives BluetoothPort and USBPort directly against simulated accessories and compares the bytes
 * each call sends with an exact expected list. A port is first matched to an accessory and opened;
 * status, begin, end, firmware and switch calls then share that one session, whose transcript
 * keeps growing. Tests therefore note the transcript's length before a step and compare only what
 * came after it. Other tests silence the printer or inject raw replies to reach the time limits.
 * Emulation 1 goes with the Vuva commands and 2 with ESC/POS.
 */
#include "printer/ioport/accessory/external_accessory_port.h"

#include <gtest/gtest.h>

#include <thread>

#include "printer/ioport/accessory/usb_port.h"
#include "printer/ioport/port_exception.h"
#include "printer/ioport/util.h"
#include "tests/printer/ioport/accessory/accessory_fixture.h"

namespace {

using printer::BluetoothPort;
using printer::Bytes;
using printer::ExternalAccessoryPort;
using printer::USBPort;
using printer::VuvaPrinterStatus_2;

// Joins command pieces in order, so an expected transcript reads as the sequence of commands that
// make it up.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The six bytes of kStatusMode sit in the middle of this request, after its first four bytes. A
// change to one constant has to be made in the other too.
const Bytes kVuvaStatus = {0x1B, 0x2A, 0x72, 0x42, 0x1B, 0x1D, 0x03, 0x04, 0x00, 0x00, 0x1B, 0x06, 0x01};
const Bytes kStatusMode = {0x1B, 0x1D, 0x03, 0x04, 0x00, 0x00};
// Built at start-up from kStatusMode, which must stay defined above it: constants in one source
// file are initialised from top to bottom.
const Bytes kEscPosStatus = cat({kStatusMode, {0x10, 0x04, 0x01}, {0x10, 0x04, 0x02}, {0x10, 0x04, 0x04}});
const Bytes kDataCancel = {0x1B, 0x1D, 0x03, 0x03, 0x00, 0x00};

constexpr std::uint32_t kTimeout = 10000;

class AccessoryPortTest : public tests::AccessoryFixture {
 protected:
  // The MAC source is static and outlives the test. Left set, it would change how later tests
  // match addresses.
  void TearDown() override {
    printer::Util::setMACAddressSourceBlock(nullptr);
    tests::AccessoryFixture::TearDown();
  }

  // An open BluetoothPort on the printer, or a failed test.
  std::unique_ptr<ExternalAccessoryPort> openPort(const std::string& name, const std::string& settings = "",
                                                  int emulation = 1) {
    // The failed check does not stop the test, so a port that did not open is still returned and
    // later calls run on it.
    auto port = std::make_unique<BluetoothPort>(name, settings, kTimeout, emulation);
    EXPECT_TRUE(port->open()) << name;
    return port;
  }
  Bytes written(const tests::SimulatedPrinter& p) { return simulator->lastTranscript(p.accessory).written(); }
  tests::SimulatedPrinter escPosPrinter() {
    tools::PrinterSettings options;
    options.printer = tools::EmulatedPrinter::EscPos;
    return attach("Printer1", "ZM-S210I", options);
  }
  // The offset is clamped to the transcript's length, so a shorter transcript, such as that of a
  // new session, gives an empty result and not an invalid range.
  Bytes writtenSince(const tests::SimulatedPrinter& p, std::size_t from) {
    const Bytes all = written(p);
    return Bytes(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
  }
};

// --- The choice of accessory --------------------------------------------------

TEST_F(AccessoryPortTest, TheChoiceOfAccessoryFollowsNameMacAddressModelMakerAndProtocol) {
  auto usb = attach("DOR100", "dor100u");  // a USB printer, its model number in lower case
  auto named = attach("Printer1", "DOR100", {}, "00:11:62:AA:BB:CC");
  auto other = attach(platform::AccessoryDescriptor{"Alien", "Other maker", "DOR100", "", "", "", "",
                                                    {platform::kPrinterAccessoryProtocol}});
  auto noProtocol = attach(platform::AccessoryDescriptor{"NoProto", "rodo ziruzavev", "DOR100", "", "", "", "",
                                                         {"org.other"}});
  auto refusing = attach("Refuser", "DOR100");
  // This accessory matches by name, maker and protocol, so its case fails at the session and not
  // at the search.
  simulator->setRefuseSessions(refusing.accessory, true);

  struct Case {
    const char* portName;
    bool usbPort;
    bool macCallback;
    const tests::SimulatedPrinter* chosen;  // null: the open fails
  };
  const Case cases[] = {
      {"bt:", false, false, &named},  // the USB printer first in the list is skipped
      {"BT:", false, false, &named},
      {"BT:Printer1", false, false, &named},
      {"BT:printer1", false, false, nullptr},  // names match exactly
      {"BT:00:11:62:aa:bb:cc", false, false, &named},  // the description's MAC, either case
      {"BT:11:22:33:44:55:66", false, true, &named},   // the application's MAC source
      {"BT:00:11:62:AA:BB:CC", false, true, nullptr},  // with a source the description is not read
      {"BT:x00:11:62:AA:BB:CC", false, false, nullptr},
      {"BT:DOR100", false, false, nullptr},  // a USB accessory is no Bluetooth printer
      {"BT:Alien", false, false, nullptr},
      {"BT:NoProto", false, false, nullptr},
      {"BT:Refuser", false, false, nullptr},
      {"usb:DOR100", true, false, &usb},
      {"USB:", true, false, &usb},
      {"USB:Printer1", true, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.portName);
    if (c.macCallback) {
      // The source answers for Printer1 only. For the other accessories it returns nullopt, which
      // must not match the address asked for.
      printer::Util::setMACAddressSourceBlock([&](const platform::EAAccessory& a) -> std::optional<std::string> {
        if (a.name() == "Printer1") return std::string("11:22:33:44:55:66");
        return std::nullopt;
      });
    } else {
      printer::Util::setMACAddressSourceBlock(nullptr);
    }
    std::unique_ptr<ExternalAccessoryPort> port;
    if (c.usbPort) {
      port = std::make_unique<USBPort>(c.portName, "", kTimeout, 1);
    } else {
      port = std::make_unique<BluetoothPort>(c.portName, "", kTimeout, 1);
    }
    // Earlier cases already opened sessions on the same accessories, so the check is for one more
    // than before. Where no printer is expected there is nothing to count.
    const auto sessionsBefore = c.chosen ? simulator->transcripts(c.chosen->accessory).size() : 0;
    EXPECT_EQ(port->open(), c.chosen != nullptr);
    // result71 holds the outcome of the open once it has run: true or false, no longer empty.
    EXPECT_EQ(port->result71(), std::optional<bool>(c.chosen != nullptr));
    EXPECT_EQ(port->isConnected(), c.chosen != nullptr);
    if (c.chosen) {
      EXPECT_EQ(simulator->transcripts(c.chosen->accessory).size(), sessionsBefore + 1);
    }
    // Runs after failed opens too, where it must do no harm. After a successful one it frees the
    // accessory for the next case, and the final count of open sessions depends on it.
    port->close();
    EXPECT_FALSE(port->isConnected());
  }
  EXPECT_EQ(simulator->openSessions(), 0);
}

TEST_F(AccessoryPortTest, OnlyTheExactModelNumberRoz10MarksARaVezIderAndNeverOnUsb) {
  auto vez = attach("Drawer", "ROZ10");
  auto lower = attach("Drawer2", "roz10");
  auto vezUsb = attach("DrawerU", "ROZ10U");
  // The temporary port lives until the end of the statement, so its session is gone before the
  // next one opens.
  EXPECT_TRUE(openPort("BT:Drawer")->isVezIder());
  EXPECT_FALSE(openPort("BT:Drawer2")->isVezIder());
  USBPort usb("USB:DrawerU", "", kTimeout, 1);
  ASSERT_TRUE(usb.open());
  EXPECT_FALSE(usb.isVezIder());
  // Being on USB is enough for the port to refuse these three calls. The empty transcript below
  // shows that they fail without sending a byte, not because the printer stayed silent.
  EXPECT_EQ(usb.retrieveButtonSecurityTimeout(), -1);
  EXPECT_FALSE(usb.retrieveDipSwitchInformation());
  EXPECT_FALSE(usb.disconnect());
  EXPECT_TRUE(simulator->lastTranscript(vezUsb.accessory).written().empty());
  EXPECT_DOUBLE_EQ(usb.secInterval(), 0.02);
  EXPECT_DOUBLE_EQ(usb.secShortInterval(), 0.01);
}

// --- Exact transcripts ------------------------------------------------------------

TEST_F(AccessoryPortTest, VuvaStatusBeginEndFirmwareAndDipSwitchesSendExactlyTheirCommands) {
  tools::PrinterSettings options;
  options.firmware = "DOR100 (RAD_O-001) Ver2.1";
  options.dipSwitch1 = 0x81;
  options.dipSwitch2 = 0x42;
  auto p = attach("Printer1", "DOR100", options);
  auto port = openPort("BT:Printer1");
  VuvaPrinterStatus_2 status{};

  ASSERT_TRUE(port->getParsedStatus(&status, 2));
  // The transcript holds the request exactly once, so the open itself sent nothing and the first
  // reply was enough.
  EXPECT_EQ(written(p), kVuvaStatus);
  EXPECT_EQ(simulator->lastTranscript(p.accessory).read(),
            (Bytes{0x23, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(status.rawLength, 9U);
  EXPECT_EQ(status.offline, 0U);

  // Marks where the block starts in the session's transcript, which still contains the status
  // request above.
  const std::size_t afterStatus = written(p).size();
  ASSERT_TRUE(port->beginCheckedBlock(&status, 2));
  const Bytes data = {'a', 'b', 'c', '\n'};
  ASSERT_EQ(port->writeWithRetry(data), 4);
  port->setEndCheckedBlockTimeoutMillis(30000);
  ASSERT_TRUE(port->endCheckedBlock(&status, 2));
  EXPECT_EQ(status.etbCounter, 2);
  const Bytes block = writtenSince(p, afterStatus);
  // The begin asks for the status, sends one ETB, asks again, resets the counter with 1B 1E 45 00,
  // asks a third time and ends with the data cancel. The end sends two ETBs, the status mode and a
  // last status request. An extra poll anywhere would break the comparison, so a change to the
  // polling needs a change here.
  EXPECT_EQ(block, cat({kVuvaStatus, {0x17}, kVuvaStatus, {0x1B, 0x1E, 0x45, 0x00}, kVuvaStatus, kDataCancel, data,
                        {0x17, 0x17}, kStatusMode, kVuvaStatus}));

  const std::size_t afterBlock = written(p).size();
  ASSERT_TRUE(port->retrieveFirmwareInformation());
  EXPECT_EQ(port->firmwareInformation(), "DOR100 (RAD_O-001) Ver2.1");
  ASSERT_TRUE(port->retrieveDipSwitchInformation());
  // Each entry is the bank's digit in ASCII followed by its switches: 0x31 is "1" and carries
  // 0x81, 0x32 is "2" and carries 0x42.
  EXPECT_EQ(port->dipSwitchInformation(), (std::vector<Bytes>{{0x31, 0x81}, {0x32, 0x42}}));
  // One status request comes before the firmware command and none before the switch commands,
  // which ask for the two banks one at a time.
  EXPECT_EQ(writtenSince(p, afterBlock),
            cat({kVuvaStatus, {0x1B, 0x23, 0x2A, 0x0A, 0x00}, {0x1B, 0x23, 0x2C, 0x31, 0x0A, 0x00},
                 {0x1B, 0x23, 0x2C, 0x32, 0x0A, 0x00}}));

  // A second read reports the switches as they are now.
  p.printer->setDipSwitches(0x01, 0x42);
  ASSERT_TRUE(port->retrieveDipSwitchInformation());
  EXPECT_EQ(port->dipSwitchInformation()[0], (Bytes{0x31, 0x01}));
}

TEST_F(AccessoryPortTest, EscPosStatusBeginEndAndFirmwareSendExactlyTheirCommands) {
  tools::PrinterSettings options;
  options.printer = tools::EmulatedPrinter::EscPos;
  options.firmware = "ZM-S210I 1.02";
  auto p = attach("Printer1", "ZM-S210I", options);
  auto port = openPort("BT:Printer1", "escpos", 2);
  VuvaPrinterStatus_2 status{};

  ASSERT_TRUE(port->getParsedStatus(&status, 2));
  EXPECT_EQ(written(p), kEscPosStatus);
  EXPECT_EQ(status.compulsionSwitch, 0U);
  EXPECT_EQ(status.offline, 0U);

  const std::size_t afterStatus = written(p).size();
  ASSERT_TRUE(port->beginCheckedBlock(&status, 2));
  ASSERT_TRUE(port->endCheckedBlock(&status, 2));
  // The begin's part ends with kDataCancel and no data follows. The rest is the end: its own
  // command, the status mode twice, one single request and a full status.
  EXPECT_EQ(writtenSince(p, afterStatus),
            cat({{0x1B, 0x1D, 0x03, 0x02, 0x00, 0x00}, kEscPosStatus, kDataCancel,
                 {0x1B, 0x1D, 0x03, 0x01, 0x00, 0x00}, kStatusMode, kStatusMode, {0x10, 0x04, 0x01}, kEscPosStatus}));

  ASSERT_TRUE(port->retrieveFirmwareInformation());
  EXPECT_EQ(port->firmwareInformation(), "ZM-S210I 1.02");
  // DIP switches are a Vuva command; an ESC/POS printer does not answer.
  EXPECT_FALSE(port->retrieveDipSwitchInformation());
  // A single byte is no firmware reply: the read waits on to its limit.
  silence(p, true);
  // The printer is silent, so this byte is the only input the firmware read will find.
  simulator->sendRaw(p.accessory, {0x5F});
  const double before = elapsedSeconds();
  EXPECT_FALSE(port->retrieveESCPOSFirmwareInformation());
  EXPECT_GT(elapsedSeconds() - before, 10.0);
  // A failed read leaves the earlier firmware text in place.
  EXPECT_EQ(port->firmwareInformation(), "ZM-S210I 1.02");
}

TEST_F(AccessoryPortTest, TheDataCancelTimeOutComesFromALowerCaseDTokenBelow256) {
  struct Case {
    const char* settings;
    int emulation;
    std::int64_t seconds;
  };
  // The token may stand anywhere between semicolons and is read as a decimal number, so "d007"
  // gives 7. "d256" is over the limit and "D5" has the wrong case; both give -1, the same as no
  // token.
  const Case cases[] = {{"d5", 1, 5}, {"escpos;d5", 2, 5}, {"d0", 1, 0}, {"d255", 1, 255}, {"d256", 1, -1},
                        {"D5", 1, -1}, {"", 1, -1},       {"x;d007", 1, 7}};
  auto vuva = attach("Vuva", "DOR100");
  tools::PrinterSettings escposOptions;
  escposOptions.printer = tools::EmulatedPrinter::EscPos;
  auto escpos = attach("EscPos", "ZM-S210I", escposOptions);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    const auto& p = c.emulation == 2 ? escpos : vuva;
    auto port = openPort(c.emulation == 2 ? "BT:EscPos" : "BT:Vuva", c.settings, c.emulation);
    EXPECT_EQ(port->dataTimeoutSeconds(), c.seconds);
    VuvaPrinterStatus_2 status{};
    ASSERT_TRUE(port->beginCheckedBlock(&status, 2));
    const Bytes w = written(p);
    // Six bytes is the length of kDataCancel. A begin ends with it for both emulations, whether or
    // not a time-out was sent before it.
    const Bytes tail(w.end() - 6, w.end());
    EXPECT_EQ(tail, kDataCancel);
    // The last byte is the number of seconds, so d5 ends in 0x05 and d255 in 0xFF. For -1 the cast
    // also gives 0xFF, a command that must then be absent.
    const Bytes timeoutCommand = {0x1B, 0x1D, 0x03, 0x05, 0x01, static_cast<std::uint8_t>(c.seconds)};
    const bool sent = std::search(w.begin(), w.end(), timeoutCommand.begin(), timeoutCommand.end()) != w.end();
    // Zero counts as a time-out given: "d0" sends the command with 0, and only -1 leaves it out.
    EXPECT_EQ(sent, c.seconds >= 0);
    EXPECT_TRUE(port->startDataCancel());
    port->close();
  }
}

TEST_F(AccessoryPortTest, AVuvaBeginOnAnOfflinePrinterAnswersAtOnceAndSendsNothingMore) {
  auto p = attach("Printer1", "DOR100");
  p.printer->setOffline(true);
  auto port = openPort("BT:Printer1", "d5");
  VuvaPrinterStatus_2 status{};
  // Offline is an answer, so the begin returns true and the caller has to look at the status. Even
  // the d5 time-out is not sent.
  ASSERT_TRUE(port->beginCheckedBlock(&status, 2));
  EXPECT_EQ(status.offline, 1U);
  EXPECT_EQ(written(p), kVuvaStatus);
}

TEST_F(AccessoryPortTest, AnEscPosBeginWhoseStatusReadFailsGivesNo) {
  auto p = escPosPrinter();
  auto port = openPort("BT:Printer1", "escpos", 2);
  // Silenced only after the open, so that the status read is what fails. Unlike an offline reply,
  // no reply makes the begin return false.
  silence(p, true);
  VuvaPrinterStatus_2 status{};
  EXPECT_FALSE(port->beginCheckedBlock(&status, 2));
  // Nothing after the failed read: no data cancel, no block.
  const Bytes w = written(p);
  EXPECT_EQ(std::search(w.begin(), w.end(), kDataCancel.begin(), kDataCancel.end()), w.end());
}

TEST_F(AccessoryPortTest, AnEscPosEndFinishesOnAnOfflineReplyWithoutACounter) {
  auto p = escPosPrinter();
  auto port = openPort("BT:Printer1", "escpos", 2);
  VuvaPrinterStatus_2 status{};
  ASSERT_TRUE(port->beginCheckedBlock(&status, 2));
  // The cover opens: the printer goes offline and counts no job.
  p.printer->setOffline(true);
  p.printer->setCoverOpen(true);
  // The end normally waits for the job counter. An offline reply ends the wait as well and returns
  // true, so the result alone does not say that the job was printed.
  ASSERT_TRUE(port->endCheckedBlock(&status, 2));
  EXPECT_EQ(status.coverOpen, 1U);
  EXPECT_EQ(status.offline, 1U);
}

TEST_F(AccessoryPortTest, AnEscPosEndWithoutCounterOrOfflineGivesNoAtItsLimit) {
  auto p = escPosPrinter();
  auto port = openPort("BT:Printer1", "escpos", 2);
  VuvaPrinterStatus_2 status{};
  // No begin: the counter was never armed, so the printer reports 0 jobs.
  port->setEndCheckedBlockTimeoutMillis(15000);
  const double before = elapsedSeconds();
  EXPECT_FALSE(port->endCheckedBlock(&status, 2));
  EXPECT_GT(elapsedSeconds() - before, 15.0);
  EXPECT_LT(elapsedSeconds() - before, 17.0);
}

// --- Button security ---------------------------------------------------------

TEST_F(AccessoryPortTest, TheButtonSecurityModeComesFromTheTopBitsOfTheChannelOneSwitches) {
  struct Case {
    std::uint8_t switches;
    std::int64_t millis;
  };
  // Only the top two bits choose the mode. 0x41 is 01 followed by six bits that are ignored: mode
  // 1, so 10000 + 10000 = 20000 ms. Mode 3 gives 0, which is a valid result, while -1 means that
  // no reply was read.
  const Case cases[] = {{0x00, kTimeout + 20000}, {0x41, kTimeout + 10000}, {0x80, kTimeout + 5000}, {0xC0, 0}};
  tools::PrinterSettings options;
  options.firmware = "RA-VezIder Ver2.0";
  auto p = attach("Drawer", "ROZ10", options);
  auto port = openPort("BT:Drawer");
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.switches));
    // The port stays open while the switches change, so each call has to ask the printer again and
    // not reuse an earlier answer.
    p.printer->setDipSwitches(c.switches, 0x00);
    EXPECT_EQ(port->retrieveButtonSecurityTimeout(), c.millis);
  }
  // Seven bytes that are not the channel-1 reply do not count.
  silence(p, true);
  // The fourth byte is 0x32 where the channel-1 reply has 0x31. If the port took it, 0xC0 would
  // give 0, so the expected -1 proves the rejection.
  simulator->sendRaw(p.accessory, {0x1B, 0x23, 0x2C, 0x32, 0xC0, 0x0A, 0x00});
  EXPECT_EQ(port->retrieveButtonSecurityTimeout(), -1);
  // Nothing at all: -1 after the limit.
  const double before = elapsedSeconds();
  EXPECT_EQ(port->retrieveButtonSecurityTimeout(), -1);
  EXPECT_GT(elapsedSeconds() - before, 10.0);
}

}  // namespace
