// The maker's module manager and the settings facade, on the printer model's
// maker module over an accessory session and over a Bluetooth LE channel.

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/log.h"
#include "printer/ioport/bluetooth_settings/rz_bluetooth_manager.h"
#include "printer/ioport/bluetooth_settings/vuva_bluetooth_manager.h"
#include "tests/printer/ioport/bluetooth_settings/module_world.h"
#include "tests/support/hex.h"

namespace {

using printer::BluetoothSecurityType;
using printer::BluetoothSettingCapability;
using printer::Bytes;
using printer::RZBluetoothManager;
using printer::VUVABluetoothManager;
using Kind = tools::MakerModuleSetting::Kind;

// The read request the module is expected to record: read('2') is 1B 1C 26 52 32. The code goes
// out as its character, not as a number.
Bytes read(char code) { return {0x1B, 0x1C, 0x26, 0x52, static_cast<std::uint8_t>(code)}; }
// A one-character write in the same layout as text(): the length 01 00, then the value as a
// character, so '3' is sent as 0x33.
Bytes number(char code, char value) {
  return {0x1B, 0x1C, 0x26, 0x53, static_cast<std::uint8_t>(code), 0x01, 0x00, static_cast<std::uint8_t>(value)};
}
// The length takes one byte with 0x00 after it, so t must stay within 255 bytes. "Kitchen 2" has
// nine characters and gives 09 00 before its text.
Bytes text(char code, const std::string& t) {
  Bytes b = {0x1B, 0x1C, 0x26, 0x53, static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(t.size()), 0x00};
  b.insert(b.end(), t.begin(), t.end());
  return b;
}
// Expected last after an apply that wrote at least one setting; an apply that fails, or has
// nothing to write, must not send it.
const Bytes kStore = {0x1B, 0x1C, 0x26, 0x57};
// One full load in the order the requests are sent. Tests compare the whole record with it, so the
// order here is part of what they check.
const std::vector<Bytes> kLoad = {read('2'), read('4'), read('5'), read('3'), read('1'), read('9'), read(':')};

tools::PrinterSettings makerModulePrinter() {
  tools::PrinterSettings s;
  s.bluetoothModule = tools::EmulatedModule::MakerModule;
  return s;
}

// Takes the first list by value, so appending to kLoad builds a new list and leaves the shared
// constant alone.
std::vector<Bytes> plus(std::vector<Bytes> a, const std::vector<Bytes>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Builds a new world for each test and carrier, so records and settings start afresh. The log is
// declared after the world and therefore goes first when the test ends.
class MakerModuleTest : public ::testing::TestWithParam<tests::ModuleCarrier> {
 protected:
  // Returns a copy of the state at the time of the call; call it again after an apply to see what
  // changed.
  tools::MakerModuleSettings module() { return world.printer().moduleState().maker; }

  tests::ModuleWorld world{GetParam(), makerModulePrinter()};
  platform::ScopedLogCapture log;
};

// Takes one manager through load, change, apply and close, then lets a second one read the result.
// The PIN code is left out of the writes because the load did not list it as supported.
TEST_P(MakerModuleTest, ALoadAsksTheSevenSettingsInOrderAndAnApplyWritesStoresAndReadsTheStatus) {
  VUVABluetoothManager m(world.portName());
  ASSERT_TRUE(m.open()) << ::testing::PrintToString(log.lines());
  ASSERT_TRUE(m.loadSettingWithUpdateSetting(true));
  EXPECT_EQ(world.printer().moduleCommands(), kLoad);
  // The PIN code answers "no value": it is not in the list.
  EXPECT_EQ(m.supportedFunctions(), (std::vector<std::uint8_t>{'2', '4', '5', '3', '9', ':'}));
  EXPECT_EQ(m.deviceName(), "Printer1");
  EXPECT_EQ(m.iOSPortName(), "Printer1");
  EXPECT_TRUE(m.autoConnect());
  EXPECT_EQ(m.security(), BluetoothSecurityType::SSP);
  EXPECT_TRUE(m.discoveryPermission());
  EXPECT_FALSE(m.bluetoothDiagnosticMode());

  m.setDeviceName("Kitchen 2");
  m.setAutoConnect(false);
  m.setSecurity(BluetoothSecurityType::PINCode);
  m.setBluetoothDiagnosticMode(true);
  const std::size_t statusBefore = world.printer().statusRequests();
  ASSERT_TRUE(m.apply());
  // The apply writes every supported setting, changed or not: the iOS port name goes out again as
  // "Printer1". The three flags are sent inverted: auto connect off is '1', while discovery
  // permission on and diagnostic mode on are '0'. Security set to PIN code is '3'.
  EXPECT_EQ(world.printer().moduleCommands(),
            plus(kLoad, {text('2', "Kitchen 2"), text('4', "Printer1"), number('5', '1'), number('3', '3'),
                         number('9', '0'), number(':', '0'), kStore}));
  EXPECT_EQ(module().stores, 1U);
  EXPECT_GT(world.printer().statusRequests(), statusBefore) << "the status is read after the store";
  EXPECT_EQ(module().settings.at('2').value, "Kitchen 2");
  m.close();
  EXPECT_FALSE(m.opened());

  // A second manager reads back what the first wrote.
  VUVABluetoothManager again(world.portName());
  ASSERT_TRUE(again.open());
  ASSERT_TRUE(again.loadSettingWithUpdateSetting(true));
  EXPECT_EQ(again.deviceName(), "Kitchen 2");
  // A new manager starts with auto connect on, as the description test prints it, so a false here
  // can only have come from the module.
  EXPECT_FALSE(again.autoConnect());
  EXPECT_EQ(again.security(), BluetoothSecurityType::PINCode);
  EXPECT_TRUE(again.bluetoothDiagnosticMode());
}

// Runs the suite once per carrier; carrierName ends the test names in BT or BLE.
INSTANTIATE_TEST_SUITE_P(Carriers, MakerModuleTest,
                         ::testing::Values(tests::ModuleCarrier::Accessory, tests::ModuleCarrier::BluetoothLE),
                         tests::carrierName);

// The rest runs over the accessory session only: the manager's own steps do
// not depend on the carrier.
class MakerModuleOnBtTest : public ::testing::Test {
 protected:
  // Changes go in through changeModule, since module() hands out a copy and an edit made to that
  // would be lost.
  void edit(const std::function<void(tools::MakerModuleSettings&)>& f) {
    world.printer().changeModule([&](tools::ModuleState& s) { f(s.maker); });
  }
  // Sets how the module answers from here on. Call it after open() when just the later requests
  // should meet that behaviour.
  void behave(tools::ModuleAnswer a) {
    world.printer().changeModule([&](tools::ModuleState& s) { s.behaviour.answer = a; });
  }
  tools::MakerModuleSettings module() { return world.printer().moduleState().maker; }
  std::vector<Bytes> commands() { return world.printer().moduleCommands(); }

  tests::ModuleWorld world{tests::ModuleCarrier::Accessory, makerModulePrinter()};
  platform::ScopedLogCapture log;
};

// The reading and the writing side are not mirror images: of the texts tried, "3" reads as PIN
// code and the others as SSP, while Disable is written as '1', the same as SSP.
TEST_F(MakerModuleOnBtTest, SecurityReadsAsPinCodeOnlyForThreeAndIsWrittenAsThreeOrOne) {
  const struct {
    const char* moduleText;
    BluetoothSecurityType read;
    BluetoothSecurityType set;
    char written;
  } cases[] = {
      {"3", BluetoothSecurityType::PINCode, BluetoothSecurityType::PINCode, '3'},
      {"1", BluetoothSecurityType::SSP, BluetoothSecurityType::SSP, '1'},
      {"2", BluetoothSecurityType::SSP, BluetoothSecurityType::Disable, '1'},
      {"0", BluetoothSecurityType::SSP, BluetoothSecurityType::Disable, '1'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moduleText);
    edit([&](tools::MakerModuleSettings& s) {
      // Replaces the whole map, so security is the one setting the module supports and the one the
      // apply writes.
      s.settings = {{'3', {Kind::Value, c.moduleText}}};
    });
    VUVABluetoothManager m(world.portName());
    ASSERT_TRUE(m.open());
    ASSERT_TRUE(m.loadSettingWithUpdateSetting(true));
    EXPECT_EQ(m.security(), c.read);
    m.setSecurity(c.set);
    ASSERT_TRUE(m.apply());
    // The store is the last command, so the security write stands just before it. Counting from
    // the end works although the record grows with each case.
    EXPECT_EQ(commands()[commands().size() - 2], number('3', c.written));
    m.close();
  }
}

// Each PIN breaks one rule: three characters, a dash, seventeen characters, a space. The settings
// written ahead of the PIN code have already gone out when the apply fails.
TEST_F(MakerModuleOnBtTest, ABadPinCodeFailsTheApplyBeforeAnythingIsWrittenForIt) {
  // Gives the PIN code a value so that the load lists it as supported; otherwise the apply would
  // pass over it and never check the text.
  edit([](tools::MakerModuleSettings& s) { s.settings['1'] = {Kind::Value, "0000"}; });
  for (const std::string pin : {"123", "12-34", "12345678901234567", "12 34"}) {
    SCOPED_TRACE(pin);
    VUVABluetoothManager m(world.portName());
    ASSERT_TRUE(m.open());
    ASSERT_TRUE(m.loadSettingWithUpdateSetting(true));
    EXPECT_EQ(m.pinCode(), std::nullopt) << "a PIN code is never read back";
    // Taken after the load, so the difference below counts the writes of the apply alone.
    const std::size_t before = commands().size();
    m.setPinCode(pin);
    EXPECT_FALSE(m.apply());
    const auto after = commands();
    // Device name, iOS port name, auto connect and security come before it;
    // nothing after.
    ASSERT_EQ(after.size(), before + 4);
    // The last write is security, sent as '1' because the load read SSP from the module.
    EXPECT_EQ(after.back(), number('3', '1'));
    EXPECT_EQ(module().stores, 0U);
    m.close();
  }
}

// A PIN code is never read back, so after a load the copy has none even though the module holds
// "0000". An apply must then skip it and still succeed.
TEST_F(MakerModuleOnBtTest, ANilPinCodeIsSkippedWithItsLogLineAndAGoodOneIsWritten) {
  edit([](tools::MakerModuleSettings& s) { s.settings = {{'1', {Kind::Value, "0000"}}}; });
  VUVABluetoothManager m(world.portName());
  ASSERT_TRUE(m.open());
  ASSERT_TRUE(m.loadSettingWithUpdateSetting(true));
  EXPECT_TRUE(m.apply()) << "nothing written: no store either";
  EXPECT_TRUE(log.contains("pincode is nil"));
  EXPECT_EQ(commands(), kLoad);
  m.setPinCode("Ab12");
  EXPECT_TRUE(m.apply());
  // The load appears once although apply ran twice: the second apply uses the list of supported
  // settings noted by the first load.
  EXPECT_EQ(commands(), plus(kLoad, {text('1', "Ab12"), kStore}));
  EXPECT_EQ(module().settings.at('1').value, "Ab12");
}

// Mixes the three kinds of answer. A value makes a capability Supported, while an unsupported
// setting and one without a value both leave it NotSupported.
TEST_F(MakerModuleOnBtTest, CapabilitiesFollowTheReadsThroughTheFacade) {
  edit([](tools::MakerModuleSettings& s) {
    s.settings = {{'2', {Kind::Value, "P"}},         {'4', {Kind::Unsupported, ""}}, {'5', {Kind::NoValue, ""}},
                  {'3', {Kind::Value, "1"}},         {'1', {Kind::Unsupported, ""}}, {'9', {Kind::Value, "1"}},
                  {':', {Kind::Unsupported, ""}}};
  });
  // Type 2 makes the facade use the VUVABluetoothManager, whose requests this module answers.
  auto facade = RZBluetoothManager::initWithPortName(world.portName(), 2);
  ASSERT_TRUE(facade);
  ASSERT_TRUE(facade->open());
  ASSERT_TRUE(facade->loadSetting());
  EXPECT_EQ(facade->deviceNameCapability(), BluetoothSettingCapability::Supported);
  EXPECT_EQ(facade->iOSPortNameCapability(), BluetoothSettingCapability::NotSupported);
  EXPECT_EQ(facade->autoConnectCapability(), BluetoothSettingCapability::NotSupported) << "no value: unchanged";
  EXPECT_EQ(facade->securityTypeCapability(), BluetoothSettingCapability::Supported);
  // None of the seven read requests asks for pairing permission, so no answer could make it
  // Supported.
  EXPECT_EQ(facade->pairingPermissionCapability(), BluetoothSettingCapability::NotSupported);
  EXPECT_EQ(facade->pinCodeCapability(), BluetoothSettingCapability::NotSupported);
  EXPECT_EQ(facade->discoveryPermissionCapability(), BluetoothSettingCapability::Supported);
  EXPECT_EQ(facade->bluetoothDiagnosticModeCapability(), BluetoothSettingCapability::NotSupported);
  // The module's "1" for code '9' reads as no permission, the same inversion as in the writes.
  EXPECT_FALSE(facade->discoveryPermission());
  facade->setPairingPermission(false);
  EXPECT_TRUE(facade->pairingPermission()) << "always YES";
  EXPECT_EQ(facade->deviceType(), 2);
  facade->close();
  EXPECT_FALSE(facade->opened());
}

// An empty list after a load is a result, not a failure: the apply succeeds, and with no store to
// follow up it does not ask for the status either.
TEST_F(MakerModuleOnBtTest, AModuleThatSupportsNothingGivesAnEmptyListAndAnApplyThatWritesNothing) {
  edit([](tools::MakerModuleSettings& s) { s.settings.clear(); });
  VUVABluetoothManager m(world.portName());
  ASSERT_TRUE(m.open());
  const std::size_t statusBefore = world.printer().statusRequests();
  EXPECT_TRUE(m.apply()) << "the first load notes what is supported";
  EXPECT_EQ(m.supportedFunctions(), std::vector<std::uint8_t>{});
  EXPECT_EQ(commands(), kLoad);
  EXPECT_EQ(world.printer().statusRequests(), statusBefore);
}

// The load that apply makes by itself notes which settings are supported but leaves the values set
// beforehand in place. Names the caller never set therefore stay empty, and an empty name cannot
// be written.
TEST_F(MakerModuleOnBtTest, AnApplyWithoutALoadLoadsOnlyTheListAndKeepsTheCopy) {
  VUVABluetoothManager m(world.portName());
  ASSERT_TRUE(m.open());
  m.setDeviceName("Bar");
  EXPECT_FALSE(m.apply()) << "the copy's iOS port name is still empty";
  m.setIOSPortName("Bar");
  ASSERT_TRUE(m.apply());
  EXPECT_EQ(m.deviceName(), "Bar");
  // Index 7 is the first command after the seven reads. It carries "Bar" and not the module's own
  // "Printer1", which shows that the load did not overwrite the copy.
  EXPECT_EQ(commands()[kLoad.size()], text('2', "Bar"));
}

// A refused write stops the apply at that setting, so the later settings and the store are not
// sent. An unexpected reply byte is logged as two hex digits: 'x' appears as 0x78.
TEST_F(MakerModuleOnBtTest, RefusedAndUnknownWriteRepliesFailTheApply) {
  const struct {
    std::uint8_t reply;
    // Null where the case expects no particular log line.
    const char* logged;
  } cases[] = {{'1', nullptr}, {'2', nullptr}, {'x', "Unknown response 0x78"}, {0x00, "Unknown response 0x00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    edit([&](tools::MakerModuleSettings& s) { s.writeReplyFor = {{'4', c.reply}}; });
    // Clears the lines of the case before, so they cannot satisfy this case's check.
    log.sink().clear();
    VUVABluetoothManager m(world.portName());
    ASSERT_TRUE(m.open());
    ASSERT_TRUE(m.loadSettingWithUpdateSetting(true));
    const std::size_t before = commands().size();
    EXPECT_FALSE(m.apply());
    EXPECT_EQ(commands().size(), before + 2) << "the device name, then the refused iOS port name";
    if (c.logged) {
      EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    }
    EXPECT_EQ(module().stores, 0U);
    m.close();
  }
}

// The ten seconds pass on the test clock, which sleeps move forward by themselves in the accessory
// world, so the test does not wait in real time.
TEST_F(MakerModuleOnBtTest, AModuleThatNeverAnswersFailsTheReadAfterTenSeconds) {
  VUVABluetoothManager m(world.portName());
  ASSERT_TRUE(m.open());
  behave(tools::ModuleAnswer::Never);
  const auto start = world.clock().now();
  EXPECT_EQ(m.readSettingWithRequest(printer::VUVABluetoothRequestCode::DeviceName, nullptr), std::nullopt);
  EXPECT_GE(world.secondsSince(start), 10.0);
  // The upper bound leaves two seconds for the steps of the wait but would catch a second full
  // timeout.
  EXPECT_LT(world.secondsSince(start), 12.0);
  // An apply whose own load fails writes nothing.
  const std::size_t before = commands().size();
  // Nothing was loaded before, so the apply has to load first. That load gives up at the first
  // unanswered read instead of waiting ten seconds for each of the seven.
  EXPECT_FALSE(m.apply());
  EXPECT_EQ(commands().size(), before + 1) << "only the first read request";
}

// Goes through replies that arrive late, are garbled, are too long or hold bad text. A late one
// still counts; the bad ones give no value rather than a partial one.
TEST_F(MakerModuleOnBtTest, LateGarbledAndOversizedReplies) {
  VUVABluetoothManager m(world.portName());
  ASSERT_TRUE(m.open());
  using Code = printer::VUVABluetoothRequestCode;
  behave(tools::ModuleAnswer::Late);
  auto late = m.readSettingWithRequest(Code::DeviceName, nullptr);
  ASSERT_TRUE(late);
  EXPECT_EQ(std::get<std::string>(*late), "Printer1");
  behave(tools::ModuleAnswer::Garbled);
  EXPECT_EQ(m.readSettingWithRequest(Code::DeviceName, nullptr), std::nullopt);
  behave(tools::ModuleAnswer::OnTime);
  // Three values for three reads: 300 characters, valid UTF-8 with two-byte letters, and a broken
  // sequence. In the last, 0xC3 opens a two-byte character, but '(' is 0x28, outside the 0x80 to
  // 0xBF a second byte must have.
  edit([](tools::MakerModuleSettings& s) {
    s.settings['2'] = {Kind::Value, std::string(300, 'N')};
    s.settings['4'] = {Kind::Value, "\xC3\xA9t\xC3\xA9"};
    s.settings['5'] = {Kind::Value, "\xC3("};
  });
  EXPECT_EQ(m.readSettingWithRequest(Code::DeviceName, nullptr), std::nullopt) << "outgrows the room";
  auto utf8 = m.readSettingWithRequest(Code::IOSPortName, nullptr);
  ASSERT_TRUE(utf8);
  EXPECT_EQ(std::get<std::string>(*utf8), "\xC3\xA9t\xC3\xA9");
  // The text is checked before it is taken as a flag, so bad bytes give no value instead of on or
  // off.
  EXPECT_EQ(m.readSettingWithRequest(Code::AutoConnect, nullptr), std::nullopt) << "no UTF-8 text";
}

// The link is lost after a good load. There is no lower time bound because the read may fail at
// once; close() must still work on the dead port.
TEST_F(MakerModuleOnBtTest, APrinterThatGoesAwayFailsTheReadsWithinTheirLimit) {
  VUVABluetoothManager m(world.portName());
  ASSERT_TRUE(m.open());
  ASSERT_TRUE(m.loadSettingWithUpdateSetting(true));
  world.dropPrinter();
  const auto start = world.clock().now();
  EXPECT_EQ(m.readSettingWithRequest(printer::VUVABluetoothRequestCode::DeviceName, nullptr), std::nullopt);
  EXPECT_LT(world.secondsSince(start), 12.0);
  EXPECT_FALSE(m.apply());
  m.close();
  EXPECT_FALSE(m.opened());
}

TEST_F(MakerModuleOnBtTest, WithoutAPortEveryOperationFailsWithItsLogLine) {
  // No accessory of this name is attached to the world, so open() fails and the manager is left
  // without a port.
  VUVABluetoothManager m("BT:Nobody");
  EXPECT_FALSE(m.open());
  EXPECT_FALSE(m.loadSettingWithUpdateSetting(true));
  EXPECT_FALSE(m.apply());
  EXPECT_TRUE(log.contains("p_port == nil"));
  EXPECT_EQ(m.readSettingWithRequest(printer::VUVABluetoothRequestCode::PinCode, nullptr), std::nullopt);
  // The load and apply side logs "nil" and the single read logs "null". Neither text contains the
  // other, so each check needs its own line.
  EXPECT_TRUE(log.contains("p_port == null"));
}

// Building a command needs no open port, so this manager is never opened and just the returned
// bytes are checked.
TEST(VUVABluetoothManager, WriteCommandsKeepToTheirSetsAndLengths) {
  using Code = printer::VUVABluetoothRequestCode;
  VUVABluetoothManager m("BT:X");
  // Names of 1 and 16 characters pass, while none and 17 fail. The row starting with "a;:" has 17
  // characters, so its length alone rules it out. The quote, the line feed and the non-ASCII
  // letter fail although those names are short.
  const struct {
    const char* name;
    bool ok;
  } names[] = {{"", false},
               {"A", true},
               {"ABCDEFGHIJKLMNOP", true},
               {"ABCDEFGHIJKLMNOPQ", false},
               {"a;:!?#$%&,.@_-= /", false},
               {"*+~^[{(]})|\\", true},
               {"quote\"", false},
               {"line\nfeed", false},
               {"caf\xC3\xA9", false}};
  for (const auto& n : names) {
    SCOPED_TRACE(n.name);
    m.setDeviceName(n.name);
    m.setIOSPortName(n.name);
    EXPECT_EQ(m.writeStringConfigurationCommandWithRequest(Code::DeviceName).has_value(), n.ok);
    EXPECT_EQ(m.writeStringConfigurationCommandWithRequest(Code::IOSPortName).has_value(), n.ok);
  }
  m.setPinCode(std::nullopt);
  EXPECT_EQ(m.writeStringConfigurationCommandWithRequest(Code::PinCode), std::nullopt);
  m.setPinCode("zZ09");
  // The full command is 1B 1C 26 53 31 04 00 7A 5A 30 39: the code '1', a length of four, then the
  // text.
  EXPECT_EQ(m.writeStringConfigurationCommandWithRequest(Code::PinCode), text('1', "zZ09"));
  // Each builder refuses the other's settings: a device name is not a number, and security is not
  // a text.
  EXPECT_EQ(m.writeNumberConfigurationCommandWithRequest(Code::DeviceName), std::nullopt);
  EXPECT_EQ(m.writeStringConfigurationCommandWithRequest(Code::Security), std::nullopt);
}

// Compares the whole text, so a change to a label, a line break or a default value shows up here.
// The PIN code is reported as (set) or (none) and never by its characters.
TEST(VUVABluetoothManager, TheDescriptionIsExactAndNeverHoldsThePin) {
  VUVABluetoothManager m("BT:Printer1");
  m.setDeviceName("Front");
  m.setPinCode("Secret42");
  char pointer[32];
  // The description holds the manager's own address, so the expected text is built at run time,
  // with %p giving the platform's way of writing a pointer.
  std::snprintf(pointer, sizeof pointer, "%p", static_cast<const void*>(&m));
  const std::string expected = std::string("<VUVABluetoothManager: ") + pointer +
                               "> {\n  portName: BT:Printer1\n  opened: NO\n  Device Name: Front\n"
                               "  iOS Port Name: \nAuto connect: YES\n  Security: PIN Code\n"
                               "  Pairing Permission: YES\n  PIN Code: (set)\n  Discovery Permission: YES\n"
                               "  Bluetooth Diagnostic Mode: YES\n}";
  EXPECT_EQ(m.description(), expected);
  m.setSecurity(BluetoothSecurityType::SSP);
  m.setPinCode(std::nullopt);
  EXPECT_NE(m.description().find("Security: SSP\n"), std::string::npos);
  EXPECT_NE(m.description().find("PIN Code: (none)\n"), std::string::npos);
  EXPECT_EQ(m.description().find("Secret42"), std::string::npos);
}

// The prefix is matched without regard to case and needs its colon: "BT" fails, while "BT:" passes
// with nothing after it.
TEST(RZBluetoothManager, OnlyBluetoothPortNamesMakeAFacade) {
  const struct {
    const char* name;
    bool made;
  } cases[] = {{"TCP:192.168.1.5", false}, {"USB:Printer", false}, {"", false},    {"BT", false},
               {"BLE:Printer1", true},     {"bt:Printer1", true},  {"bLe:x", true}, {"BT:", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ScopedLogCapture log;
    const auto facade = RZBluetoothManager::initWithPortName(c.name, 2);
    EXPECT_EQ(facade != nullptr, c.made);
    // Checks both directions: a refused name must leave the log line, and an accepted one must
    // not. The capture is new for each case, so earlier refusals do not count.
    EXPECT_EQ(log.contains(std::string(c.name) + " is not bluetooth port name."), !c.made);
  }
}

// Types 1 and 3 share one manager class and type 2 has the other. Any other type tried still gives
// a facade, but one without a manager, so callers get a usable object whose operations fail.
TEST(RZBluetoothManager, TheDeviceTypePicksTheManagerAndNoneAnswersNothing) {
  const struct {
    std::int32_t type;
    const char* manager;  // the description's class
  } cases[] = {{1, "CONNECTBLUEBluetoothManager"}, {3, "CONNECTBLUEBluetoothManager"}, {2, "VUVABluetoothManager"},
               {0, nullptr}, {4, nullptr}, {-1, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto f = RZBluetoothManager::initWithPortName("BT:Nobody", c.type);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->deviceType(), c.type);
    if (c.manager) {
      ASSERT_NE(f->manager(), nullptr);
      // With a start position of 0, rfind looks at the beginning alone, so this tests that the
      // description starts with the class name.
      EXPECT_EQ(f->manager()->description().rfind(std::string("<") + c.manager + ":", 0), 0U);
      EXPECT_EQ(f->portName(), "BT:Nobody");
      continue;
    }
    EXPECT_EQ(f->manager(), nullptr);
    EXPECT_FALSE(f->open());
    EXPECT_FALSE(f->loadSetting());
    EXPECT_FALSE(f->apply());
    f->close();
    // Without a manager the setters have nowhere to store a value; the getters below must give
    // their empty answers despite these calls.
    f->setDeviceName("x");
    f->setPinCode("1234");
    f->setAutoConnect(true);
    EXPECT_EQ(f->portName(), "");
    EXPECT_EQ(f->deviceName(), "");
    EXPECT_EQ(f->pinCode(), std::nullopt);
    EXPECT_FALSE(f->autoConnect());
    EXPECT_FALSE(f->pairingPermission());
    EXPECT_EQ(f->security(), BluetoothSecurityType::Disable);
    // Differs from the other answers here: without a manager the capability still reads Supported,
    // so it does not tell whether a manager exists.
    EXPECT_EQ(f->pinCodeCapability(), BluetoothSettingCapability::Supported);
  }
}

// Of the values tried, 2, 4 and 6 give type 1 and the rest type 2, including a negative one and
// one beyond 32 bits. An unknown emulation thus gets type 2 and not a failure.
TEST(RZBluetoothManagerFactory, TheEmulationPicksTheDeviceType) {
  using E = printer::LumbraExtEmulation;
  const struct {
    std::int64_t emulation;
    std::int32_t type;
  } cases[] = {{2, 1}, {4, 1}, {6, 1}, {1, 2}, {0, 2}, {3, 2}, {5, 2}, {7, 2}, {-4, 2}, {1LL << 40, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.emulation);
    const auto f = printer::RZBluetoothManagerFactory::getManager("BLE:X", static_cast<E>(c.emulation));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->deviceType(), c.type);
  }
  // The factory keeps to the facade's port name rule, so a TCP name gives null whatever the
  // emulation would have picked.
  EXPECT_EQ(printer::RZBluetoothManagerFactory::getManager("TCP:1.2.3.4", E::EscPos), nullptr);
}

}  // namespace
