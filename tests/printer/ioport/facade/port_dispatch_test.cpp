// What the port asks of the accessory, portable Bluetooth and Bluetooth LE
// transports for each operation, in what order, and what it makes of their
// answers; the Bluetooth name registry.

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/log.h"
#include "printer/ioport/facade/da_zera.h"
#include "printer/ioport/facade/port_lock.h"
#include "printer/ioport/facade/transport_factories.h"
#include "tests/printer/ioport/facade/error_forms.h"
#include "tests/printer/ioport/facade/fake_transports.h"

namespace {

using facade_test::Script;
using printer::DAZera;
using printer::PortException;
using printer::VuvaPrinterStatus_2;

// Joins the two fields with a bar so that one string compare covers both, for example "RIV654
// (RAD_O-001) |2.1", where the blank before the bar belongs to the model name. The lookups use
// at(), which throws on a missing key, so a dictionary without one of them cannot pass as an empty
// text.
std::string firmwareText(const printer::FirmwareDictionary& d) {
  return d.at("ModelName") + "|" + d.at("FirmwareVersion");
}

using Operation = std::function<std::string(DAZera&)>;

// Writes the last five of eight bytes: offset 3 plus size 5 ends exactly at the buffer's length,
// the largest range the port accepts. The result is the count the port returns, so a transport
// that takes nothing gives "0" and not an error text.
std::string write5(DAZera& p) {
  const std::uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  return std::to_string(p.writePort(bytes, sizeof bytes, 3, 5));
}
// Asks for four bytes at offset 4 of an eight-byte buffer, again ending exactly at its length.
// Only the returned count is reported; where the bytes land is checked in ReadsAreClamped.
std::string read4(DAZera& p) {
  std::uint8_t buffer[8] = {};
  return std::to_string(p.readPort(buffer, sizeof buffer, 4, 4));
}
// The record starts zeroed, so "offline=1" can only come from what the port copied into it.
std::string status(DAZera& p) {
  VuvaPrinterStatus_2 s{};
  p.getParsedStatus(&s, 2);
  return "offline=" + std::to_string(s.offline);
}
std::string online(DAZera& p) { return p.getOnlineStatus() ? "online" : "offline"; }
// Reports the end time-out as it stands after the begin, because beginning a block can change it:
// the default 10000 becomes 25000 when the printer's button security time is taken over. The
// status record itself is not looked at here.
std::string begin(DAZera& p) {
  VuvaPrinterStatus_2 s{};
  p.beginCheckedBlock(&s, 2);
  return "end=" + std::to_string(p.endCheckedBlockTimeoutMillis());
}
// Runs an end without a begin before it, so the calls in the row belong to the end alone.
std::string end(DAZera& p) {
  VuvaPrinterStatus_2 s{};
  p.endCheckedBlock(&s, 2);
  return "offline=" + std::to_string(s.offline);
}
std::string firmware(DAZera& p) { return firmwareText(p.getFirmwareInformation()); }
std::string firmware2(DAZera& p) { return firmwareText(p.getFirmwareInformation2()); }
// Lists the switches whose value is "YES", each followed by a blank, then the number of entries in
// the dictionary. "DIPSW11 DIPSW18 16" therefore means that two switches are on out of sixteen
// reported; the count catches entries lost or added among those that are off.
std::string dip(DAZera& p) {
  const auto d = p.getDipSwitchInformation();
  std::string on;
  for (const auto& [key, value] : d) {
    if (value == "YES") on += key + " ";
  }
  return on + std::to_string(d.size());
}
std::string disconnect(DAZera& p) { return p.disconnect() ? "YES" : "NO"; }
std::string connected(DAZera& p) { return p.connected() ? "YES" : "NO"; }

// One line of the dispatch table: how to script the transport, which operation to run on the port,
// and the calls and answer that must come out. A returned value and a raised reason share the
// result column, told apart by the "raise:" prefix.
struct Row {
  const char* what;
  const char* name;
  const char* settings;
  // Runs before the port is opened, so what it scripts already holds while getPort works.
  std::function<void(Script&)> setup;
  Operation operation;
  const char* calls;   // after the open
  const char* result;  // or "raise:<reason>"
};

void none(Script&) {}
// Scripts the number one transport call returns. The lambda keeps the bare pointer, so op must
// outlive it; the rows pass string literals, which do. What a number means depends on the
// transport: a write of 0 is an accepted answer on the accessory port and a failure on Bluetooth
// LE.
auto result(const char* op, long long value) {
  return [op, value](Script& s) { s.results[op] = value; };
}
// Scripts a printer that has the button security time-out, with the firmware text that decides
// whether the port asks for it. The default of 25000 lies above the 10000 the port starts with, so
// the rows can see whether it was taken over; 0 leaves 10000 in place and -1 makes the begin fail.
// The text pointer is captured as it is and must outlive the lambda.
auto vezIder(const char* firmwareText, long long buttonSecurity = 25000) {
  return [=](Script& s) {
    s.results["isVezIder"] = 1;
    s.firmware = firmwareText;
    s.results["retrieveButtonSecurityTimeout"] = buttonSecurity;
  };
}
void offline(Script& s) { s.status.offline = 1; }

const char* const kAccessoryEnd = "setEndCheckedBlockTimeoutMillis(10000)";

// Runs the table row by row and compares both the exact sequence of transport calls and the
// answer. The order matters as much as the result: a begin on the accessory port reads the
// firmware, then sends the data cancel, then asks for the button security time, and a failure at
// one step must keep the later steps from being called.
TEST(PortDispatch, CallsAndAnswersByTransport) {
  const Row rows[] = {
      // The accessory session port.
      {"write", "BT:A", "", none, write5, "write(5)", "5"},
      {"write without room", "BT:A", "", result("write", 0), write5, "write(5)", "0"},
      {"write error", "BT:A", "", result("write", -1), write5, "write(5)", "raise:Native WritePort failed"},
      {"read nothing", "BT:A", "", [](Script& s) { s.readBytes.reset(); }, read4, "read(4)", "0"},
      {"status", "BT:A", "", offline, status, "getParsedStatus(2)", "offline=1"},
      {"status fails", "BT:A", "", result("getParsedStatus", 0), status, "getParsedStatus(2)",
       "raise:Native GetParsedStatusEx failed"},
      {"online", "BT:A", "", offline, online, "getParsedStatus(2)", "offline"},
      {"online fails", "BT:A", "", result("getParsedStatus", 0), online, "getParsedStatus(2)",
       "raise:Native GetOnlineStatus failed"},
      {"begin", "BT:A", "", none, begin, "beginCheckedBlock(2)", "end=10000"},
      {"begin fails", "BT:A", "", result("beginCheckedBlock", 0), begin, "beginCheckedBlock(2)",
       "raise:Native BeginCheckedBlockEx failed"},
      {"button security", "BT:A", "", vezIder("RA-VezIder Ver2.1"), begin,
       "beginCheckedBlock(2) retrieveFirmwareInformation2 startDataCancel retrieveButtonSecurityTimeout",
       "end=25000"},
      {"button security of ESC/POS firmware", "BT:A", "escpos", vezIder("RA-VezIder Ver2.0"), begin,
       "beginCheckedBlock(2) retrieveFirmwareInformation startDataCancel retrieveButtonSecurityTimeout",
       "end=25000"},
      {"button security off", "BT:A", "", vezIder("RA-VezIder Ver2.1", 0), begin,
       "beginCheckedBlock(2) retrieveFirmwareInformation2 startDataCancel retrieveButtonSecurityTimeout",
       "end=10000"},
      {"button security before 2.0", "BT:A", "", vezIder("RA-VezIder Ver1.9"), begin,
       "beginCheckedBlock(2) retrieveFirmwareInformation2 startDataCancel", "end=10000"},
      {"button security of another model", "BT:A", "", vezIder("ROZ10 Ver3.0"), begin,
       "beginCheckedBlock(2) retrieveFirmwareInformation2 startDataCancel", "end=10000"},
      {"button security offline",
       "BT:A", "",
       [](Script& s) {
         // vezIder() only builds the setup, so the second pair of parentheses applies it to this
         // script. With the printer offline the begin must stop after its first call: no firmware
         // is read and the time-out stays 10000, although 25000 is on offer.
         vezIder("RA-VezIder Ver2.1")(s);
         s.status.offline = 1;
       },
       begin, "beginCheckedBlock(2)", "end=10000"},
      {"button security fails",
       "BT:A", "", vezIder("RA-VezIder Ver2.1", -1), begin,
       "beginCheckedBlock(2) retrieveFirmwareInformation2 startDataCancel retrieveButtonSecurityTimeout",
       "raise:Native BeginCheckedBlockEx failed"},
      {"data cancel fails",
       "BT:A", "",
       [](Script& s) {
         vezIder("RA-VezIder Ver2.1")(s);
         // A refused data cancel ends the begin with an error, and the button security time must
         // not be asked for afterwards.
         s.results["startDataCancel"] = 0;
       },
       begin, "beginCheckedBlock(2) retrieveFirmwareInformation2 startDataCancel",
       "raise:Native BeginCheckedBlockEx failed"},
      {"button security firmware fails",
       "BT:A", "",
       [](Script& s) {
         vezIder("RA-VezIder Ver2.1")(s);
         // The firmware is the first thing asked for after the block has begun. If it cannot be
         // read, neither the data cancel nor the time-out query may follow, and the whole begin is
         // reported as failed.
         s.results["retrieveFirmwareInformation2"] = 0;
       },
       begin, "beginCheckedBlock(2) retrieveFirmwareInformation2", "raise:Native BeginCheckedBlockEx failed"},
      {"end", "BT:A", "", none, end,
       "setEndCheckedBlockTimeoutMillis(10000) endCheckedBlock(2) setEndCheckedBlockTimeoutMillis(10000)",
       "offline=0"},
      {"end with a data-cancel time", "BT:A", "", [](Script& s) { s.dataTimeoutSeconds = 12; }, end,
       "setEndCheckedBlockTimeoutMillis(10000) setEndCheckedBlockTimeoutMillis(15000) endCheckedBlock(2) "
       "setEndCheckedBlockTimeoutMillis(10000)",
       "offline=0"},
      {"end fails", "BT:A", "", [](Script& s) {
         // The 12 seconds become a time-out of 15000 ms for this one end. The last expected call
         // puts 10000 back even though the end fails; without it the longer time would stay in
         // force for later blocks.
         s.dataTimeoutSeconds = 12;
         s.results["endCheckedBlock"] = 0;
       },
       end,
       "setEndCheckedBlockTimeoutMillis(10000) setEndCheckedBlockTimeoutMillis(15000) endCheckedBlock(2) "
       "setEndCheckedBlockTimeoutMillis(10000)",
       "raise:Native EndCheckedBlockEx failed"},
      {"end raises its own", "BT:A", "", [](Script& s) {
         s.dataTimeoutSeconds = 12;
         // Here the transport throws instead of returning 0. Its own reason must reach the caller
         // in place of "Native EndCheckedBlockEx failed", and the former time-out must still be
         // put back on the way out.
         s.throwFromEnd = "Accessory session ended";
       },
       end,
       "setEndCheckedBlockTimeoutMillis(10000) setEndCheckedBlockTimeoutMillis(15000) endCheckedBlock(2) "
       "setEndCheckedBlockTimeoutMillis(10000)",
       "raise:Accessory session ended"},
      {"firmware", "BT:A", "", none, firmware, "retrieveFirmwareInformation", "RIV654 (RAD_O-001) |2.1"},
      {"firmware fails", "BT:A", "", result("retrieveFirmwareInformation", 0), firmware,
       "retrieveFirmwareInformation", "raise:Native GetFirmwareInformation failed"},
      {"second firmware", "BT:A", "", none, firmware2, "retrieveFirmwareInformation2", "RIV654 (RAD_O-001) |2.1"},
      {"second firmware of ESC/POS", "USB:A", "escpos", none, firmware2, "retrieveFirmwareInformation",
       "RIV654 (RAD_O-001) |2.1"},
      {"DIP switches", "BT:A", "", [](Script& s) { s.firmware = "RA-VezIder Ver2.1"; }, dip,
       "retrieveFirmwareInformation retrieveDipSwitchInformation", "DIPSW11 DIPSW18 16"},
      {"DIP switches of ESC/POS", "BT:A", "escpos", [](Script& s) { s.firmware = "RA-VezIder Ver2.1"; }, dip,
       "retrieveFirmwareInformation", "raise:Native GetDipSwitchInformation failed"},
      {"DIP switches short text", "BT:A", "", [](Script& s) {
         s.firmware = "RA-VezIder Ver2.1";
         // One text of a single byte and one of two. Both retrievals go through, so the error must
         // come from the port's handling of the answer and not from a failed transport call.
         s.dipTexts = {{0x31}, {0x32, 0x00}};
       },
       dip, "retrieveFirmwareInformation retrieveDipSwitchInformation",
       "raise:Native GetDipSwitchInformation failed"},
      // Any version text holding "1.0" is refused; "2.10" does not hold it.
      {"DIP switches of firmware 1.0", "BT:A", "", [](Script& s) { s.firmware = "RA-VezIder Ver1.0"; }, dip,
       "retrieveFirmwareInformation", "raise:This version of firmware is not supported this method"},
      {"DIP switches of firmware 11.05", "BT:A", "", [](Script& s) { s.firmware = "RA-VezIder Ver11.05"; }, dip,
       "retrieveFirmwareInformation", "raise:This version of firmware is not supported this method"},
      {"DIP switches of firmware 2.10", "BT:A", "", [](Script& s) { s.firmware = "RA-VezIder Ver2.10"; }, dip,
       "retrieveFirmwareInformation retrieveDipSwitchInformation", "DIPSW11 DIPSW18 16"},
      {"DIP switches of another model", "BT:A", "", none, dip, "retrieveFirmwareInformation",
       "raise:This model is not supported this method"},
      {"DIP switches without firmware", "BT:A", "", result("retrieveFirmwareInformation", 0), dip,
       "retrieveFirmwareInformation", "raise:Native GetDipSwitchInformation failed"},
      {"disconnect", "BT:A", "", none, disconnect, "disconnect", "YES"},
      {"disconnect USB", "USB:A", "", none, disconnect, "disconnect", "YES"},
      {"disconnect portable", "BT:A", "Portable;l", none, disconnect, "", "NO"},
      {"disconnect portable USB", "USB:A", "mini", none, disconnect, "", "NO"},
      {"connected", "BT:A", "", result("isConnected", 0), connected, "isConnected", "NO"},

      // The portable Bluetooth port.
      {"write", "BT:W", "mini", none, write5, "write(5)", "5"},
      {"write error", "BT:W", "mini", result("write", -1), write5, "write(5)", "raise:Native WritePort failed"},
      {"status", "BT:W", "mini", offline, status, "getParsedStatus(2)", "offline=1"},
      {"begin", "BT:W", "mini", none, begin, "getParsedStatus(2,11s) beginCheckedBlock", "end=10000"},
      {"begin offline", "BT:W", "mini", offline, begin, "getParsedStatus(2,11s)", "end=10000"},
      {"begin without status", "BT:W", "mini", result("getParsedStatus", 0), begin, "getParsedStatus(2,11s)",
       "raise:Native BeginCheckedBlockEx failed"},
      {"begin fails", "BT:W", "mini", result("beginCheckedBlock", 0), begin,
       "getParsedStatus(2,11s) beginCheckedBlock", "raise:Native BeginCheckedBlockEx failed"},
      {"end", "BT:W", "mini", offline, end,
       "setEndCheckedBlockTimeoutMillis(10000) endCheckedBlock getParsedStatus(2,11s)", "offline=1"},
      {"end fails", "BT:W", "mini", result("endCheckedBlock", 0), end,
       "setEndCheckedBlockTimeoutMillis(10000) endCheckedBlock", "raise:Native EndCheckedBlockEx failed"},
      {"DIP switches", "BT:W", "mini", [](Script& s) { s.firmware = "RA-VezIder Ver2.1"; }, dip,
       "retrieveFirmwareInformation retrieveDipSwitchInformation", "raise:Native GetDipSwitchInformation failed"},
      {"disconnect", "BT:W", "mini", none, disconnect, "", "NO"},
      {"connected", "BT:W", "mini", none, connected, "isConnected", "YES"},

      // The Bluetooth LE port.
      {"write", "BLE:B", "portable", none, write5, "sendData(5)", "5"},
      {"write of nothing", "BLE:B", "portable", result("sendData", 0), write5, "sendData(5)",
       "raise:Native WritePort failed"},
      {"write error", "BLE:B", "portable", result("sendData", -1), write5, "sendData(5)",
       "raise:Native WritePort failed"},
      {"status", "BLE:B", "portable", offline, status, "getParsedStatus(10s,YES)", "offline=1"},
      {"status fails", "BLE:B", "portable", result("getParsedStatus", 0), status, "getParsedStatus(10s,YES)",
       "raise:Native GetParsedStatusEx failed"},
      {"online", "BLE:B", "portable", none, online, "getParsedStatus(10s,YES)", "online"},
      {"begin", "BLE:B", "portable", none, begin, "beginCheckedBlock", "end=10000"},
      {"begin fails", "BLE:B", "portable", result("beginCheckedBlock", 0), begin, "beginCheckedBlock",
       "raise:Native BeginCheckedBlockEx failed"},
      {"end", "BLE:B", "portable", none, end, "setEndCheckedBlockTimeoutMillis(10000) endCheckedBlock(10000)",
       "offline=0"},
      {"end fails", "BLE:B", "portable", result("endCheckedBlock", 0), end,
       "setEndCheckedBlockTimeoutMillis(10000) endCheckedBlock(10000)", "raise:Native EndCheckedBlockEx failed"},
      {"firmware", "BLE:B", "portable", none, firmware, "retrieveFirmwareInformation", "RIV654 (RAD_O-001) |2.1"},
      {"DIP switches", "BLE:B", "portable", [](Script& s) { s.firmware = "RA-VezIder Ver2.1"; }, dip,
       "retrieveFirmwareInformation retrieveDipSwitchInformation", "raise:Native GetDipSwitchInformation failed"},
      {"disconnect", "BLE:B", "portable", none, disconnect, "", "YES"},
      {"connected", "BLE:B", "portable", none, connected, "connected", "YES"},
  };
  for (const auto& row : rows) {
    // A new script for each row, so neither scripted results nor recorded calls carry over to the
    // next one.
    auto script = std::make_shared<Script>();
    // Must be in place before getPort, which takes its transport from these factories, and stays
    // until the end of the iteration.
    printer::ScopedTransportFactories fakes(facade_test::fakeFactories(script));
    row.setup(*script);
    auto port = DAZera::getPort(row.name, row.settings, 10000);
    // Stops the whole test on a null port, because the operation below dereferences it.
    ASSERT_TRUE(port) << row.what;
    // Drops what the open recorded, so the expected calls start with the operation itself.
    script->calls.clear();
    std::string got;
    try {
      got = row.operation(*port);
    } catch (const PortException& e) {
      // Only PortException is turned into a result. An exception of an unrelated type leaves the
      // test body, and the framework reports it as a failure.
      got = std::string("raise:") + e.reason();
    }
    // Both name and operation are printed, since labels such as "begin" and "write error" occur
    // once for each transport and do not identify a row alone.
    EXPECT_EQ(script->joined(), row.calls) << row.name << " " << row.what;
    EXPECT_EQ(got, row.result) << row.name << " " << row.what;
  }
}

// Checks the overloads that take a PortError and report through it instead of throwing: first with
// the scripted operations failing, then on the same port with the failures removed.
TEST(PortDispatch, ErrorFormsGiveZeroAndTheErrorObject) {
  auto script = std::make_shared<Script>();
  printer::ScopedTransportFactories fakes(facade_test::fakeFactories(script));
  // The write needs -1 to fail, because the accessory port passes a 0 on as "nothing written". For
  // the calls below, 0 is the failure.
  script->results["write"] = -1;
  script->results["getParsedStatus"] = 0;
  script->results["beginCheckedBlock"] = 0;
  script->results["endCheckedBlock"] = 0;
  script->results["retrieveFirmwareInformation"] = 0;
  auto port = DAZera::getPort("BT:E", "", 10000);
  ASSERT_TRUE(port);
  facade_test::expectErrorObjects(facade_test::errorForms(*port, true));

  // Success: the raising form's result, 1 for the status forms.
  script->results.clear();
  VuvaPrinterStatus_2 s{};
  const std::uint8_t bytes[4] = {};
  // One object is passed to all five calls, so the single check at the end shows that none of them
  // set a reason on success.
  printer::PortError untouched;
  // The write returns the byte count, here the 3 bytes from offset 1 of 4, and not the 1 that the
  // status forms give for success.
  EXPECT_EQ(port->writePort(bytes, 4, 1, 3, &untouched), 3U);
  EXPECT_EQ(port->getParsedStatus(&s, 2, &untouched), 1U);
  EXPECT_EQ(port->beginCheckedBlock(&s, 2, &untouched), 1U);
  EXPECT_EQ(port->endCheckedBlock(&s, 2, &untouched), 1U);
  EXPECT_EQ(port->getOnlineStatus(&untouched), 1U);
  EXPECT_EQ(untouched.failureReason, "");
}

// A range that does not fit the caller's buffer must be refused before the transport sees it, for
// reads and writes alike, while empty ranges are accepted.
TEST(PortDispatch, BuffersOutsideTheirLengthFail) {
  auto script = std::make_shared<Script>();
  printer::ScopedTransportFactories fakes(facade_test::fakeFactories(script));
  auto port = DAZera::getPort("BT:B", "", 10000);
  ASSERT_TRUE(port);
  std::uint8_t buffer[8] = {};
  struct Case {
    std::uint32_t offset, size;
  };
  // The first three pass the end of the eight bytes: a start at the end, a size one too large, and
  // 4 + 5 = 9. The last two wrap in 32 bits: 0xFFFFFFFF + 2 gives 1, which a plain "offset + size
  // <= length" check would let through.
  for (const Case c : {Case{8, 1}, Case{0, 9}, Case{4, 5}, Case{0xFFFFFFFF, 2}, Case{2, 0xFFFFFFFF}}) {
    script->calls.clear();
    EXPECT_THROW(port->writePort(buffer, sizeof buffer, c.offset, c.size), PortException) << c.offset;
    EXPECT_THROW(port->readPort(buffer, sizeof buffer, c.offset, c.size), PortException) << c.offset;
    // An exception alone would not show when the range was checked; the empty call list shows that
    // nothing reached the transport.
    EXPECT_TRUE(script->calls.empty()) << script->joined();
  }
  // Offset 8 with size 0 is the empty range at the very end, which is valid. The same holds for a
  // null buffer as long as neither length nor size asks for a byte; a size of 1 on it throws.
  EXPECT_EQ(port->writePort(buffer, sizeof buffer, 8, 0), 0U);
  EXPECT_EQ(port->writePort(nullptr, 0, 0, 0), 0U);
  EXPECT_THROW(port->writePort(nullptr, 0, 0, 1), PortException);
  EXPECT_THROW(port->getParsedStatus(nullptr, 2), PortException);
  EXPECT_THROW(port->beginCheckedBlock(nullptr, 2), PortException);
}

// A transport may hand over more than was asked for, and the port must not write past the
// requested size. The accessory port is given ten bytes for a read of four, and the Bluetooth LE
// port gets uneven receives.
TEST(PortDispatch, ReadsAreClamped) {
  auto script = std::make_shared<Script>();
  printer::ScopedTransportFactories fakes(facade_test::fakeFactories(script));
  script->readBytes = printer::Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  auto accessory = DAZera::getPort("BT:R", "", 10000);
  ASSERT_TRUE(accessory);
  std::uint8_t buffer[8] = {};
  EXPECT_EQ(accessory->readPort(buffer, sizeof buffer, 4, 4), 4U);
  // Bytes 1 to 4 land at offset 4 and the zeros before it stay. Copying all ten would have run six
  // bytes past the end of the buffer.
  EXPECT_EQ(printer::Bytes(buffer, buffer + 8), (printer::Bytes{0, 0, 0, 0, 1, 2, 3, 4}));

  // A Bluetooth LE receive gives what came since the last one; the rest
  // waits for the next read.
  script->bleReceives = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, {11}};
  auto ble = DAZera::getPort("BLE:R", "portable", 10000);
  ASSERT_TRUE(ble);
  printer::Bytes got;
  // Four reads of up to 4 bytes leave room for 16, enough for the 11 scripted ones. The empty
  // receive in the middle must not end the stream or lose what follows it.
  for (int i = 0; i < 4; ++i) {
    std::uint8_t chunk[4] = {};
    const std::uint32_t n = ble->readPort(chunk, sizeof chunk, 0, 4);
    // Takes only the n bytes reported, as the rest of the chunk is still zero. The joined bytes
    // are compared, so the test fixes their order and completeness but not how they are split
    // between reads.
    got.insert(got.end(), chunk, chunk + n);
  }
  EXPECT_EQ(got, (printer::Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

// The level argument says how large a record the caller passed. The port must fill that much and
// no more, whichever transport supplied the status.
TEST(PortDispatch, StatusLevelsFitTheCallersRecord) {
  auto script = std::make_shared<Script>();
  printer::ScopedTransportFactories fakes(facade_test::fakeFactories(script));
  script->status.offline = 1;
  script->status.receiptPaperEmpty = 1;
  script->status.rawLength = 9;
  // Rising values make a shifted or shortened copy visible: the last of the nine, raw[8], is 0x20
  // + 8 = 0x28.
  for (int i = 0; i < 9; ++i) script->status.raw[i] = static_cast<std::uint8_t>(0x20 + i);
  const std::pair<const char*, const char*> ports[] = {{"BT:L", ""}, {"BLE:L", "portable"}};
  for (const auto& [name, settings] : ports) {
    auto port = DAZera::getPort(name, settings, 10000);
    ASSERT_TRUE(port) << name;
    // Records of the caller's exact size: a level 2 record written into one
    // of them would be seen by the address sanitizer.
    auto level0 = std::make_unique<printer::VuvaPrinterStatusLevel0>();
    port->getParsedStatus(level0.get(), 0);
    EXPECT_EQ(level0->offline, 1U);
    EXPECT_EQ(level0->receiptPaperEmpty, 1U);
    EXPECT_EQ(level0->rawLength, 9U);
    EXPECT_EQ(level0->raw[8], 0x28);
    auto level1 = std::make_unique<printer::VuvaPrinterStatusLevel1>();
    port->beginCheckedBlock(level1.get(), 1);
    EXPECT_EQ(level1->offline, 1U);
    auto untouched = std::make_unique<printer::VuvaPrinterStatusLevel0>();
    // Level 5 matches none of the records used here. The call must not throw and must leave the
    // record alone: offline stays 0 although the script reports 1.
    port->endCheckedBlock(untouched.get(), 5);
    EXPECT_EQ(untouched->offline, 0U);
  }
}

// A Bluetooth name stays taken for as long as some shared pointer holds its port, and a second
// getPort for it gives null rather than the same port or an exception.
TEST(PortRegistry, OneOpenPortPerBluetoothName) {
  auto script = std::make_shared<Script>();
  printer::ScopedTransportFactories fakes(facade_test::fakeFactories(script));
  auto first = DAZera::getPort("BT:Printer1", "", 10000);
  ASSERT_TRUE(first);
  // Other settings do not make it another port: "mini" would select the portable transport, but
  // the name is already in use.
  EXPECT_EQ(DAZera::getPort("BT:Printer1", "mini", 10000), nullptr);
  // Names are compared as given.
  auto other = DAZera::getPort("bt:Printer1", "", 10000);
  EXPECT_TRUE(other);
  // Another holder keeps the port, and with it the name.
  auto holder = first;
  // Clears the caller's pointer but does not close a port that is still held elsewhere, so the
  // name remains taken until holder lets go as well.
  DAZera::releasePort(first);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(DAZera::getPort("BT:Printer1", "", 10000), nullptr);
  holder.reset();
  auto again = DAZera::getPort("BT:Printer1", "", 10000);
  EXPECT_TRUE(again);
}

// Covers three ways of not getting a port: an accessory transport that does not open, a portable
// one that does not open, and no transport at all. None of them may leave the name registered.
TEST(PortRegistry, FailedOpensLeaveTheNameFree) {
  auto script = std::make_shared<Script>();
  {
    printer::ScopedTransportFactories fakes(facade_test::fakeFactories(script));
    script->results["open"] = 0;
    EXPECT_EQ(DAZera::getPort("BT:Free", "", 10000), nullptr);
    EXPECT_EQ(DAZera::getPort("BT:Free", "mini", 10000), nullptr);
    // The transport that did not open is still closed.
    EXPECT_EQ(script->joined(), "open close open close");
  }
  {
    printer::ScopedTransportFactories none(printer::PortTransportFactories{});
    EXPECT_EQ(DAZera::getPort("BT:Free", "", 10000), nullptr);
  }
  printer::ScopedTransportFactories fakes(facade_test::fakeFactories(script));
  script->results.clear();
  // This success is the proof that the earlier failures kept nothing, since a name still
  // registered would give null here.
  auto port = DAZera::getPort("BT:Free", "", 10000);
  EXPECT_TRUE(port);
  script->calls.clear();
  // Dropping the last pointer closes the transport, and exactly once.
  port.reset();
  EXPECT_EQ(script->joined(), "close");
}

// The time-out reaches this transport in whole seconds, rounded down: 25999 ms becomes 25 s. The
// single "close" matters because the failed open and the destruction of the half-made port could
// both try to close it.
TEST(PortRegistry, BluetoothLeOpenThatFailsIsClosedOnce) {
  auto script = std::make_shared<Script>();
  printer::ScopedTransportFactories fakes(facade_test::fakeFactories(script));
  script->results["openWithName"] = 0;
  EXPECT_EQ(DAZera::getPort("BLE:Gone", "portable", 25999), nullptr);
  EXPECT_EQ(script->joined(), "openWithName(Gone,25s) close");
}

TEST(PortRegistry, TheLockIsOneRecursiveToken) {
  static_assert(!std::is_copy_constructible_v<printer::Lock>);
  static_assert(!std::is_default_constructible_v<printer::Lock>);
  printer::Lock& lock = printer::Lock::sharedManager();
  EXPECT_EQ(&lock, &printer::Lock::sharedManager());
  // Two guards on one thread: a lock that is not recursive would hang or fail at the second one.
  std::lock_guard<printer::Lock> outer(lock);
  std::lock_guard<printer::Lock> inner(lock);
  // A thread holding it may still open and release ports.
  auto script = std::make_shared<Script>();
  printer::ScopedTransportFactories fakes(facade_test::fakeFactories(script));
  auto port = DAZera::getPort("BT:Held", "", 10000);
  EXPECT_TRUE(port);
  port.reset();
  // Starts as true so that the final check passes only if try_lock really ran and returned false.
  bool taken = true;
  // The attempt needs another thread, because the owner's own try_lock would succeed on a
  // recursive lock. Joining before the check makes the result visible here and ends the use of the
  // captured locals.
  std::thread([&] { taken = lock.try_lock(); }).join();
  EXPECT_FALSE(taken);
}

}  // namespace
