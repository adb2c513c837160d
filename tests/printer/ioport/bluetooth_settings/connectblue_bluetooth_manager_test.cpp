// The AT-command module manager on the printer model's AT module, over an
// accessory session, on the test clock.

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/log.h"
#include "printer/ioport/bluetooth_settings/connectblue_bluetooth_manager.h"
#include "printer/ioport/bluetooth_settings/connectblue_replies.h"
#include "tests/printer/ioport/bluetooth_settings/module_world.h"

namespace {

using printer::BluetoothSecurityType;
using printer::CONNECTBLUEBluetoothManager;
using printer::ConnectBlueSecurityCode;
using Lines = std::vector<std::string>;

// What the printer receives when the command mode is entered: the escape, then one query whose
// answer shows that the module is listening. The printer's record is never cleared here, so
// expected lists are built up from this one.
const Lines kEntry = {"///", "AT*AILBA?\r"};
// Six queries for five settings, since auto connection is worked out from two of them, AT*ADDCP
// and AT*ADNRP.
const Lines kLoad = {"AT*AGLN?\r", "AT*ADIPS?\r", "AT*ADDCP?\r", "AT*ADNRP?\r", "AT*AGSM?\r", "AT*AGPM?\r"};

// Takes the first list by value, so the constants stay as they are and calls can be nested.
Lines plus(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The manager talks to a simulated module inside the printer of the test world. Tests change the
// module directly with edit and behave, then check what the manager reads, which commands it
// writes, what it logs and how long it waits on the test clock.
class AtModuleTest : public ::testing::Test {
 protected:
  // Changes the module's stored settings without any command, so nothing is added to the record
  // and an open manager does not learn of it until it reads again.
  void edit(const std::function<void(tools::AtModuleSettings&)>& f) {
    world.printer().changeModule([&](tools::ModuleState& s) { f(s.at); });
  }
  // The way of answering stays in force until the next call, for every command that follows.
  void behave(tools::ModuleAnswer a) {
    world.printer().changeModule([&](tools::ModuleState& s) { s.behaviour.answer = a; });
  }
  // Returns a copy, so it has to be called again to see later changes.
  tools::AtModuleSettings module() { return world.printer().moduleState().at; }
  Lines commands() { return tests::recordTexts(world.printer()); }
  // An open manager with its settings loaded.
  std::unique_ptr<CONNECTBLUEBluetoothManager> loaded() {
    // These are EXPECT checks, so a manager that could not open or load is still returned and the
    // test goes on with it.
    auto m = std::make_unique<CONNECTBLUEBluetoothManager>(world.portName());
    EXPECT_TRUE(m->open());
    EXPECT_TRUE(m->loadSettingWithUpdateSetting(false));
    return m;
  }

  tests::ModuleWorld world{tests::ModuleCarrier::Accessory, {}};
  platform::ScopedLogCapture log;
};

// Entering the command mode needs quiet time around the escape, three seconds in all on the test
// clock. A second open while already open writes nothing and still returns true. Closing sends
// AT*ADDM, which puts the module back into data mode.
TEST_F(AtModuleTest, EnteringTheCommandModeTakesItsThreeSecondsAroundTheEscape) {
  CONNECTBLUEBluetoothManager m(world.portName());
  const auto start = world.clock().now();
  ASSERT_TRUE(m.open());
  EXPECT_GE(world.secondsSince(start), 3.0);
  EXPECT_LT(world.secondsSince(start), 4.0);
  EXPECT_TRUE(m.opened());
  EXPECT_EQ(commands(), kEntry);
  EXPECT_TRUE(world.printer().inModuleCommandMode());
  EXPECT_TRUE(m.open()) << "already open";
  EXPECT_EQ(commands(), kEntry);
  m.close();
  EXPECT_EQ(commands(), plus(kEntry, {"AT*ADDM\r"}));
  EXPECT_FALSE(world.printer().inModuleCommandMode());
  EXPECT_FALSE(m.opened());
}

// The first apply writes nine commands in a fixed order, compared byte for byte. The second one
// turns auto connection on again and removes the PIN code, so other values are written and the
// last command is missing.
TEST_F(AtModuleTest, ALoadReadsTheFiveSettingsAndAnApplyWritesEachCommandByteForByte) {
  edit([](tools::AtModuleSettings& s) {
    s.deviceName = "Front desk";
    s.iosPortName = "Front iOS";
    // The fields behind the name in the module's reply. The manager has no setting for them but
    // must write them back unchanged, which is why an apply asks AT*ADIPS? again before it sets
    // the name: "Baz" goes out followed by ,7,x and then the closing ,1.
    s.iosPortRest = ",7,x";
    s.security = "1";
    s.pairing = "1";
  });
  auto m = loaded();
  EXPECT_EQ(commands(), plus(kEntry, kLoad));
  EXPECT_EQ(m->deviceName(), "Front desk");
  EXPECT_EQ(m->iOSPortName(), "Front iOS");
  EXPECT_TRUE(m->autoConnect());
  EXPECT_EQ(m->security(), BluetoothSecurityType::Disable);
  EXPECT_FALSE(m->pairingPermission());

  // A line feed is allowed in a name and goes out as it is between the quotes.
  m->setDeviceName("Bar\n2");
  m->setIOSPortName("Baz");
  m->setAutoConnect(false);
  m->setPinCode("12ab");
  const auto start = world.clock().now();
  ASSERT_TRUE(m->apply());
  EXPECT_GE(world.secondsSince(start), 2.0) << "a second after each of the first two auto-connection steps";
  EXPECT_EQ(commands(), plus(plus(kEntry, kLoad), {"AT*AGLN=\"Bar\n2\",1\r", "AT*ADIPS?\r",
                                                   "AT*ADIPS=\"Baz\",7,x,1\r", "AT*ADDCP=255,1\r", "AT*ADNRP=0,1\r",
                                                   "AT*ADWDRP=0,000000000000,0,0,\"\",1\r", "AT*AGSM=1,1\r",
                                                   "AT*AGPM=1,1\r", "AT*AGFP=\"12ab\",1\r"}));
  const auto s = module();
  EXPECT_EQ(s.deviceName, "Bar\n2");
  EXPECT_EQ(s.iosPortName, "Baz");
  EXPECT_EQ(s.iosPortRest, ",7,x");
  EXPECT_EQ(s.defaultClientProfile, "255");
  EXPECT_EQ(s.remotePeers, "0");
  EXPECT_EQ(s.pinCode, "12ab");

  m->setAutoConnect(true);
  // This also turns the pairing permission on. It was off after the load, which wrote AT*AGPM=1;
  // now the apply writes AT*AGPM=2 although no one has set the permission itself.
  m->setSecurity(BluetoothSecurityType::SSP);
  m->setPinCode(std::nullopt);
  // The record still holds everything from before, so only the commands behind this point belong
  // to the second apply.
  const std::size_t before = commands().size();
  ASSERT_TRUE(m->apply());
  const Lines all = commands();
  EXPECT_EQ(Lines(all.begin() + static_cast<long>(before), all.end()),
            (Lines{"AT*AGLN=\"Bar\n2\",1\r", "AT*ADIPS?\r", "AT*ADIPS=\"Baz\",7,x,1\r", "AT*ADDCP=0,1\r",
                   "AT*ADNRP=1,1\r", "AT*ADWDRP=0,0012F3112233,2,1,\"\",1\r", "AT*AGSM=4,1\r", "AT*AGPM=2,1\r"}))
      << "no PIN code: none is written";
}

// A security type exists as the character on the wire, as the public type and as the module code.
// Each row is loaded from the module, read as a code and applied again, and must come back as the
// same character.
TEST_F(AtModuleTest, TheSecurityTableConvertsItsThreeNumberings) {
  const struct {
    const char* wire;
    BluetoothSecurityType type;
    ConnectBlueSecurityCode code;
  } cases[] = {{"1", BluetoothSecurityType::Disable, ConnectBlueSecurityCode::Disable},
               {"4", BluetoothSecurityType::SSP, ConnectBlueSecurityCode::SSP},
               {"2", BluetoothSecurityType::PINCode, ConnectBlueSecurityCode::PINCode}};
  // Switches auto connection off in the module for all rows, because an apply refuses it together
  // with a PIN code and the third row would fail.
  edit([](tools::AtModuleSettings& s) {
    s.defaultClientProfile = "255";
    s.remotePeers = "0";
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wire);
    edit([&](tools::AtModuleSettings& s) { s.security = c.wire; });
    auto m = loaded();
    EXPECT_EQ(m->security(), c.type);
    ConnectBlueSecurityCode code{};
    ASSERT_TRUE(m->getSecuritySetting(code));
    EXPECT_EQ(code, c.code);
    ASSERT_TRUE(m->apply());
    EXPECT_EQ(module().security, c.wire);
    const Lines all = commands();
    // The record runs on through all the rows, but each has a different character, so an earlier
    // row cannot satisfy this search.
    EXPECT_NE(std::find(all.begin(), all.end(), std::string("AT*AGSM=") + c.wire + ",1\r"), all.end());
    // Puts the module back into data mode, so the next row can enter the command mode from the
    // start.
    m->close();
  }
  edit([](tools::AtModuleSettings& s) { s.security = "3"; });
  CONNECTBLUEBluetoothManager m(world.portName());
  ASSERT_TRUE(m.open());
  EXPECT_FALSE(m.loadSettingWithUpdateSetting(true)) << "a code outside the table is a failed read";
  EXPECT_FALSE(m.opened());
}

// An apply checks all the values before it writes the first command, so one bad value cannot leave
// the module with half of the new settings. Each row spoils the settings in one way, and the good
// values are put back after it.
TEST_F(AtModuleTest, BadValuesFailTheApplyBeforeAnyCommandIsWritten) {
  const struct {
    const char* what;
    std::function<void(CONNECTBLUEBluetoothManager&)> set;
  } cases[] = {
      {"a device name of 17 characters", [](auto& m) { m.setDeviceName("ABCDEFGHIJKLMNOPQ"); }},
      {"a device name holding a quote", [](auto& m) { m.setDeviceName("Say \"hi\""); }},
      {"an empty device name", [](auto& m) { m.setDeviceName(""); }},
      {"an iOS port name outside ASCII", [](auto& m) { m.setIOSPortName("Caf\xC3\xA9"); }},
      {"an illegal PIN character", [](auto& m) { m.setPinCode("12-4"); }},
      {"a PIN code of 3 characters", [](auto& m) { m.setPinCode("123"); }},
      {"auto connect with PIN Code", [](auto& m) {
         // Each of these two values is accepted elsewhere; only the pair is refused.
         m.setAutoConnect(true);
         m.setSecurity(BluetoothSecurityType::PINCode);
       }},
      {"a security outside the table", [](auto& m) { m.setSecurity(static_cast<BluetoothSecurityType>(3)); }},
  };
  auto m = loaded();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CONNECTBLUEBluetoothManager fresh(world.portName());
    c.set(*m);
    const std::size_t before = commands().size();
    EXPECT_FALSE(m->apply());
    // An unchanged count means that the settings that were still good were not written either.
    EXPECT_EQ(commands().size(), before);
    // Back to values that pass.
    m->setDeviceName("Printer1");
    m->setIOSPortName("Printer1");
    m->setPinCode(std::nullopt);
    m->setAutoConnect(false);
    m->setSecurity(BluetoothSecurityType::SSP);
  }
  // Shows that the values put back do pass, so each failure above came from its own row, and that
  // refused applies leave the manager usable.
  EXPECT_TRUE(m->apply());
}

// Pairing can be forbidden only while security is Disable. With SSP or a PIN code, a request to
// forbid it is ignored and the permission stays on.
TEST_F(AtModuleTest, TheSecurityAndPairingSettersKeepThePairingRule) {
  const struct {
    BluetoothSecurityType security;
    bool asked;
    bool stored;
  } cases[] = {{BluetoothSecurityType::Disable, false, false},
               {BluetoothSecurityType::Disable, true, true},
               {BluetoothSecurityType::SSP, false, true},
               {BluetoothSecurityType::PINCode, false, true}};
  for (const auto& c : cases) {
    // The setters work on the stored values alone, so the manager needs neither a printer nor an
    // open port here.
    CONNECTBLUEBluetoothManager m("BT:X");
    m.setPairingPermission(false);
    m.setSecurity(c.security);
    m.setPairingPermission(c.asked);
    EXPECT_EQ(m.pairingPermission(), c.stored) << static_cast<int>(c.security) << " " << c.asked;
  }
  // The rule also works the other way: a permission that was switched off under Disable comes back
  // when the security changes to SSP.
  CONNECTBLUEBluetoothManager m("BT:X");
  m.setSecurity(BluetoothSecurityType::Disable);
  m.setPairingPermission(false);
  m.setSecurity(BluetoothSecurityType::SSP);
  EXPECT_TRUE(m.pairingPermission()) << "SSP sets it again";
}

// The module answers this one command with ERROR. That is an answer, so the wait ends at once,
// unlike silence, which uses up the whole time. A load that meets it closes the manager.
TEST_F(AtModuleTest, AnErrorEndsTheWaitAtOnceAndAFailedReadClosesTheManager) {
  edit([](tools::AtModuleSettings& s) { s.refused = {"AT*ADIPS"}; });
  CONNECTBLUEBluetoothManager m(world.portName());
  ASSERT_TRUE(m.open());
  const auto start = world.clock().now();
  // With no command sent there is nothing to receive, so this call runs its full 10000
  // milliseconds and gives the slow case to compare with.
  EXPECT_EQ(m.getPrinterResponseWithSettingTitle(std::nullopt, 0, 10000), std::nullopt) << "nothing asked yet";
  EXPECT_GE(world.secondsSince(start), 10.0);
  EXPECT_TRUE(log.contains("timeout occurred."));
  const auto again = world.clock().now();
  std::string name;
  EXPECT_FALSE(m.getiAPName(name));
  EXPECT_LT(world.secondsSince(again), 0.5) << "ERROR is there at once";
  EXPECT_FALSE(m.loadSettingWithUpdateSetting(true));
  EXPECT_FALSE(m.opened());
  EXPECT_EQ(commands().back(), "AT*ADDM\r");
  // The device name is read before the iOS port name, so it had already replaced the manager's
  // default when the load failed. After a failed load the settings can therefore be a mixture of
  // both.
  EXPECT_EQ(m.deviceName(), "Printer1") << "what was read before the failure stays";
}

// The module goes silent only after the open, since entering the command mode needs an answer. The
// log is cleared as well, so that the wait must leave exactly one line.
TEST_F(AtModuleTest, SilenceEndsEachWaitWithItsLogLineAfterTenSeconds) {
  CONNECTBLUEBluetoothManager m(world.portName());
  ASSERT_TRUE(m.open());
  behave(tools::ModuleAnswer::Never);
  log.sink().clear();
  const auto start = world.clock().now();
  bool on = false;
  EXPECT_FALSE(m.getPairingPermissionSetting(on));
  EXPECT_GE(world.secondsSince(start), 10.0);
  EXPECT_LT(world.secondsSince(start), 11.0);
  EXPECT_EQ(log.lines(), Lines{"timeout occurred."});
}

// The module takes the escape but does not answer the query. The manager cannot tell whether the
// command mode is on, so it sends AT*ADDM anyway; otherwise the module could go on treating print
// data as commands.
TEST_F(AtModuleTest, AFailedEntryStillSendsTheModuleBackToDataMode) {
  behave(tools::ModuleAnswer::Never);
  CONNECTBLUEBluetoothManager m(world.portName());
  EXPECT_FALSE(m.open());
  EXPECT_FALSE(m.opened());
  EXPECT_EQ(commands(), plus(kEntry, {"AT*ADDM\r"}));
  EXPECT_TRUE(log.contains("changeToDataMode returned NO."));
  EXPECT_FALSE(world.printer().inModuleCommandMode()) << "the module took its AT*ADDM";
}

// Three kinds of bad timing or content: a garbled answer is refused, an old answer is passed over,
// and a late one that still comes within the wait is accepted.
TEST_F(AtModuleTest, GarbledRepliesFailAndAStaleReplyCannotAnswerTheNextCommand) {
  auto m = loaded();
  behave(tools::ModuleAnswer::Garbled);
  std::string name;
  EXPECT_FALSE(m->getDeviceName(name));
  behave(tools::ModuleAnswer::OnTime);
  // A reply that came after its wait ended waits in the link.
  const std::string stale = "\r\n*AGSM:2\r\nOK\r\n";
  world.printer().sendRaw(tools::EmulatorBytes(stale.begin(), stale.end()));
  ConnectBlueSecurityCode code{};
  ASSERT_TRUE(m->getSecuritySetting(code));
  EXPECT_EQ(code, ConnectBlueSecurityCode::SSP) << "the module's own answer, 4";
  // A late answer within the wait is taken.
  behave(tools::ModuleAnswer::Late);
  ASSERT_TRUE(m->getDeviceName(name));
  EXPECT_EQ(name, "Printer1");
}

// A name is recognised by its quotes, and without them there is no value. The change of the iOS
// port name first reads the current value to keep the fields behind the name; when that read fails
// it stops and leaves the module alone.
TEST_F(AtModuleTest, NameRepliesWithoutQuotesFailAndTheIOSPortNameChangeWritesNothing) {
  auto m = loaded();
  edit([](tools::AtModuleSettings& s) { s.quoteNames = false; });
  std::string name;
  EXPECT_FALSE(m->getDeviceName(name));
  EXPECT_FALSE(m->getiAPName(name));
  const std::size_t before = commands().size();
  EXPECT_FALSE(m->changeiAPName("New"));
  EXPECT_EQ(commands().size(), before + 1) << "only the read of the current value";
  EXPECT_EQ(module().iosPortName, "Printer1");
}

// The commands are refused one after another in the order an apply sends them, so each row gets
// one step further and must log the line of the step that stopped it.
TEST_F(AtModuleTest, EachFailingStepLogsItsLine) {
  const struct {
    const char* refused;
    const char* line;
  } cases[] = {
      {"AT*ADDCP", "Set Default Client Profile: Check failure."},
      {"AT*ADNRP", "Set No Of Remote Peers : Check failure."},
      {"AT*ADWDRP", "Set Default Remote Peers : Check failure."},
      {"AT*AGPM", "Set Pairing Permission: Failure."},
  };
  auto m = loaded();
  m->setAutoConnect(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused);
    // Replaces the whole list, so the command of the row before is accepted again and the apply
    // reaches the next one.
    edit([&](tools::AtModuleSettings& s) { s.refused = {c.refused}; });
    log.sink().clear();
    EXPECT_FALSE(m->apply());
    EXPECT_TRUE(log.contains(c.line)) << ::testing::PrintToString(log.lines());
  }
  // With nothing refused the same manager succeeds, so the failures before have not left it
  // unusable.
  edit([](tools::AtModuleSettings& s) { s.refused.clear(); });
  log.sink().clear();
  EXPECT_TRUE(m->apply());
  EXPECT_TRUE(log.contains("\r\nOK\r\n")) << "the pairing reply is logged";
}

// The write returns 0 when the port is there but its link has gone, and -1 when the manager has no
// port at all. Callers that test only for a negative result would miss the first case.
TEST_F(AtModuleTest, APrinterThatIsGoneFailsTheWritesWithItsLogLine) {
  auto m = loaded();
  world.dropPrinter();
  log.sink().clear();
  const std::string line = "AT*AGSM?\r";
  // The line is 9 bytes long with its carriage return.
  EXPECT_EQ(m->writeAndRetryData(reinterpret_cast<const std::uint8_t*>(line.data()), 9, 10000), 0);
  EXPECT_TRUE(log.contains("Bluetooth Device is not connected."));
  EXPECT_FALSE(m->changeAutoConnectionSetting(true));
  EXPECT_TRUE(log.contains("Set Default Client Profile: Set failure."));
  m->close();
  // This manager has not been opened, so it has no port to write to, and its open fails too
  // because the printer is gone.
  CONNECTBLUEBluetoothManager none("BT:Printer1");
  EXPECT_EQ(none.writeAndRetryData(reinterpret_cast<const std::uint8_t*>(line.data()), 9, 10000), -1);
  EXPECT_FALSE(none.enterATMode());
  EXPECT_FALSE(none.open());
  EXPECT_TRUE(log.contains("getPort failure."));
}

// The manager is not opened, so the text shows its built-in defaults. A PIN code appears only as
// set or none, which lets the description go into a log without giving it away.
TEST_F(AtModuleTest, TheDescriptionIsExactAndNeverHoldsThePin) {
  CONNECTBLUEBluetoothManager m(world.portName());
  char pointer[32];
  // The address differs from run to run and its form from platform to platform, so the expected
  // text is made with the same %p.
  std::snprintf(pointer, sizeof pointer, "%p", static_cast<const void*>(&m));
  EXPECT_EQ(m.description(), std::string("<CONNECTBLUEBluetoothManager: ") + pointer +
                                 "> {\n  portName: BT:Printer1\n  opened: NO\n  Device Name: Rodo Ziruzavev\n"
                                 "  iOS Port Name: Rodo Ziruzavev\n  Auto connect: YES\n  Security: SSP\n"
                                 "  pairingPermission: YES\n  PIN Code: (none)\n}");
  m.setPinCode("9876");
  m.setSecurity(BluetoothSecurityType::Disable);
  EXPECT_NE(m.description().find("  Security: Disable\n"), std::string::npos);
  EXPECT_NE(m.description().find("  PIN Code: (set)\n"), std::string::npos);
  EXPECT_EQ(m.description().find("9876"), std::string::npos);
  // A value outside the enumeration leaves the field empty instead of failing or printing a
  // number.
  m.setSecurity(static_cast<BluetoothSecurityType>(7));
  EXPECT_NE(m.description().find("  Security: \n"), std::string::npos);
  EXPECT_TRUE(m.discoveryPermission());
  // The setter has no effect on what the getter returns.
  m.setBluetoothDiagnosticMode(false);
  EXPECT_TRUE(m.bluetoothDiagnosticMode()) << "always YES";
}

// PIN codes take letters, digits and the line feed; names take many punctuation marks and the
// space as well. A quote is refused in both, as it would end the quoted value in a command. These
// two checks look at the characters alone, and length is checked separately.
TEST(ConnectBlueValidators, NamesAndPinCodesKeepToTheirCharacters) {
  CONNECTBLUEBluetoothManager m("BT:X");
  const struct {
    const char* text;
    bool name;
    bool pin;
  } cases[] = {{"Abc123", true, true},  {"a\nb", true, true},   {";:!?#$%&,.@_-= ", true, false},
               {"/*+~^[{(]})|\\", true, false}, {"\"", false, false}, {"tab\t", false, false},
               {"\xC3\xA9", false, false},       {"<>", false, false},  {"'`", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CONNECTBLUEBluetoothManager::validateNameChars(c.text), c.name);
    EXPECT_EQ(CONNECTBLUEBluetoothManager::validatePinCodeChars(c.text), c.pin);
  }
  // No PIN code is a valid choice, while a missing device name is not. A PIN code may have 16
  // characters but not 17. The error pointer may be null in all these calls.
  EXPECT_TRUE(m.validatePinCode(std::nullopt, nullptr));
  EXPECT_TRUE(m.validatePinCode(std::string("abcdefghijklmnop"), nullptr));
  EXPECT_FALSE(m.validatePinCode(std::string("abcdefghijklmnopq"), nullptr));
  EXPECT_FALSE(m.validateDeviceName(std::nullopt, nullptr));
  EXPECT_TRUE(m.validateSecurity(BluetoothSecurityType::SSP, nullptr));
  EXPECT_FALSE(m.validateSecurity(BluetoothSecurityType::PINCode, nullptr)) << "auto connect is on";
  // The verdict on a PIN code depends on the manager's auto connection, not only on the value
  // passed in, so the same call now succeeds.
  m.setAutoConnect(false);
  EXPECT_TRUE(m.validateSecurity(BluetoothSecurityType::PINCode, nullptr));
}

// The readers work on plain text without a module. A reply in any other form gives no value, so
// the manager treats it as a failed read and not as a default.
TEST(ConnectBlueReplies, EachReadTakesOnlyItsOwnForms) {
  EXPECT_EQ(printer::moduleNameOf("*AGLN:\"Front\"\r\nOK\r\n", "*AGLN:"), "Front");
  // The closing quote ends the name, so a line feed inside it is kept and what follows does not
  // matter, not even a missing OK.
  EXPECT_EQ(printer::moduleNameOf("*AGLN:\"A\nB\",x", "*AGLN:"), "A\nB");
  EXPECT_EQ(printer::moduleNameOf("*AGLN:Front\r\nOK\r\n", "*AGLN:"), std::nullopt);
  EXPECT_EQ(printer::moduleNameOf("*AGLN:\"Front", "*AGLN:"), std::nullopt);
  EXPECT_EQ(printer::moduleNameOf("\r\nERROR\r\n", "*AGLN:"), std::nullopt);
  // Auto connection is on only for 0 with 1 and off only for 255 with 0. A mixed pair such as 0
  // with 0 gives no value, since calling it off would hide that the module is in neither state.
  const struct {
    const char* profile;
    const char* peers;
    std::optional<bool> on;
  } auto_[] = {{"*ADDCP:0\r\n", "*ADNRP:1", true},   {"*ADDCP:255", "*ADNRP:0", false},
               {"*ADDCP:0\r\n", "*ADNRP:0", std::nullopt}, {"*ADDCP:255", "*ADNRP:1", std::nullopt},
               {"*ADDCP:1\r\n", "*ADNRP:1", std::nullopt}, {"\r\nERROR\r\n", "*ADNRP:1", std::nullopt}};
  for (const auto& c : auto_) EXPECT_EQ(printer::moduleAutoConnectionOf(c.profile, c.peers), c.on) << c.profile;
  // The result is the character from the wire, '4', and not the number 4.
  EXPECT_EQ(printer::moduleSecurityOf("*AGSM:4"), '4');
  EXPECT_EQ(printer::moduleSecurityOf("*AGSM:3"), std::nullopt);
  EXPECT_EQ(printer::moduleSecurityOf("*AGSM:"), std::nullopt);
  // 2 means allowed and 1 forbidden, so neither can be read as a plain boolean, and 0 is not a
  // value at all.
  EXPECT_EQ(printer::modulePairingOf("*AGPM:2\r\n"), true);
  EXPECT_EQ(printer::modulePairingOf("*AGPM:1\r\n"), false);
  EXPECT_EQ(printer::modulePairingOf("*AGPM:0\r\n"), std::nullopt);
}

}  // namespace
