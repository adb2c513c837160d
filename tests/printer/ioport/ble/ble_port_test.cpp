// The Bluetooth LE port against the radio simulator, in virtual time.

#include "printer/ioport/ble/ble_port.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/bluetooth_le/backend.h"
#include "platform/bluetooth_le/bluez_backend.h"
#include "platform/log.h"
#include "printer/ioport/ble/ble_port_manager.h"
#include "tests/support/ble_recorder.h"
#include "tests/support/clock_driver.h"
#include "tests/support/hex.h"
#include "tests/support/private_bus.h"
#include "tools/emulator/model_serial_device.h"
#include "tools/emulator/printer_model.h"

namespace {

using printer::BLEPort;
using printer::Bytes;
using printer::PortError;
using tests::hex;

// Names the tests look up or open. The port manager outlives each test, so SetUp has it forget
// them all; a test that opens a printer under another name should add that name here.
const char* const kNames[] = {"Printer1", "Printer2", "8C:DE:52:01:02:03", "8c:de:52:01:02:03", "ZZ"};

// A 9-byte status block: offline.
const Bytes kOfflineBlock = hex("23 00 08 00 00 00 00 00 00");
// The scripted device answers when it receives these exact bytes, so a test without an answer for
// them leaves a status request unanswered.
const Bytes kStatusTrigger = hex("1B 06 01");
const Bytes kEndTrigger = hex("1B 1D 03 01 00 00");
// The reply repeats the six bytes of kEndTrigger and adds two more, eight in all. The end of a
// checked block looks for it among the received bytes.
const Bytes kCounterReply = hex("1B 1D 03 01 00 00 01 00");

// Builds the manufacturer data a printer advertises: B0 01, six MAC bytes, a zero, then the model
// text from offset 9. With "RAD143" that is 15 bytes; with "X" it is 10, the shortest the port
// accepts.
Bytes advertisementData(const std::string& mac, const std::string& model = "RAD143") {
  Bytes d = hex("B0 01");
  const Bytes m = hex(mac);
  d.insert(d.end(), m.begin(), m.end());
  d.push_back(0x00);
  d.insert(d.end(), model.begin(), model.end());
  return d;
}

// Each test gets a fresh clock, simulator and scripted device, all in virtual time. A test adds
// peripherals, opens a port through makePort or openPort, and then reads the simulator's
// transcript and received bytes to see what really went over the link.
class BLEPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* n : kNames) printer::VUVA_BLEPortManager::sharedManager().forgetName(n);
  }
  void TearDown() override {
    // The watch holds the port's queue and a raw pointer to the port, so it must end before the
    // port is destroyed. makePort keeps the same order.
    driver_.unwatch();
    port_.reset();
  }

  // Returns the simulator's identifier, which the tests use for faults, the transcript and the
  // received bytes. A missing name or missing data stands for a peripheral that does not advertise
  // it.
  std::string addPrinter(const std::optional<std::string>& name, std::optional<Bytes> data,
                         std::size_t notificationSize = 20) {
    tools::SimulatedPeripheral p;
    p.name = name;
    p.manufacturerData = std::move(data);
    p.services = {tools::BluetoothLESimulator::printerSerialService()};
    // All peripherals added here share one scripted device, so its answers apply to whichever of
    // them the port opens.
    p.device = device_;
    p.notificationSize = notificationSize;
    return sim_->addPeripheral(std::move(p));
  }
  std::string addPrinter(std::size_t notificationSize = 20) {
    return addPrinter("Printer1", advertisementData("8C DE 52 01 02 03"), notificationSize);
  }

  // Destroys the previous port before making the next, so there is one port at a time. A reference
  // from an earlier makePort or openPort dangles after this call.
  BLEPort& makePort() {
    driver_.unwatch();
    port_.reset();
    port_ = std::make_unique<BLEPort>();
    BLEPort* port = port_.get();
    // Tells the driver whether something is still due: an answer the port waits for, a radio state
    // change, or a reply of a printer model. It captures the fixture, so models added after this
    // call are seen too. The raw pointer stays valid because the watch is dropped before the port.
    driver_.watch(port_->dispatchQueue(), [this, port] {
      if (port->answerPending() || sim_->stateChangeDue()) return true;
      for (const auto& m : models_) {
        if (m->replyDue()) return true;
      }
      return false;
    });
    return *port_;
  }
  BLEPort& openPort(const std::string& name = "Printer1", std::uint32_t seconds = 10) {
    BLEPort& port = makePort();
    PortError error;
    // EXPECT does not stop the test, so after a failed open the caller goes on with a closed port
    // and its own checks fail as well.
    EXPECT_TRUE(port.openWithName(name, seconds, &error)) << error.code << " " << error.description;
    return port;
  }
  // Virtual seconds on the test clock, not time the test really takes.
  double secondsSince(platform::TimePoint start) const {
    return std::chrono::duration<double>(clock_->now() - start).count();
  }
  // The transcript grows through the whole test, so a test that wants the effect of one step takes
  // the count before it and compares afterwards.
  std::size_t lines(const std::string& prefix) const { return sim_->transcript(prefix).size(); }

  // The order of these members matters. They are built from top to bottom and destroyed in
  // reverse, so the port goes first, then the driver, then the installed backend and its
  // simulator, and the clock last.
  std::shared_ptr<platform::TestClock> clock_ = std::make_shared<platform::TestClock>();
  platform::ScopedClock scopedClock_{clock_};
  std::shared_ptr<tools::BluetoothLESimulator> sim_ = tools::BluetoothLESimulator::create();
  platform::ScopedBluetoothLEBackend backend_{sim_};
  std::shared_ptr<tests::ScriptedSerialDevice> device_ = std::make_shared<tests::ScriptedSerialDevice>();
  // Filled only by a test that uses the full printer model. When it is empty, the loop in the
  // watch finds nothing due.
  std::vector<std::shared_ptr<tools::PrinterModelDevice>> models_;
  tests::ClockDriver driver_{clock_};
  std::unique_ptr<BLEPort> port_;
};

// One advertised printer answers to its name and to its MAC, whose text is compared without regard
// to case. "Printer2" is not on the air, so that open fails, and closing the port that did not
// open must still work.
TEST_F(BLEPortTest, OpensByNameOrByMACTextInAnyCase) {
  addPrinter();
  const struct {
    const char* target;
    bool opens;
  } cases[] = {{"Printer1", true}, {"8C:DE:52:01:02:03", true}, {"8c:de:52:01:02:03", true}, {"Printer2", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    BLEPort& port = makePort();
    PortError error;
    EXPECT_EQ(port.openWithName(c.target, 10, &error), c.opens);
    EXPECT_EQ(port.connected(), c.opens);
    port.close();
    EXPECT_FALSE(port.connected());
  }
}

// Seven peripherals advertise and three are listed. The others each break one condition: data too
// short, another company, a MAC outside the accepted prefixes, or no data at all.
TEST_F(BLEPortTest, SearchListsOnlyPrinterAdvertisementsAndLastsItsWholeTime) {
  addPrinter("Printer1", advertisementData("8C DE 52 01 02 03", "RAD143"));
  addPrinter("Second", advertisementData("34 81 F4 0A 0B 0C", "VU700"));
  // Without a name but with ten bytes of data it still counts as a printer; the search lists it as
  // "BLE:" with nothing after it.
  addPrinter(std::nullopt, advertisementData("8C DE 52 0D 0E 0F", "X"));
  addPrinter("Short", hex("B0 01 8C DE 52 01 02 03 00"));           // 9 bytes
  Bytes otherCompany = advertisementData("8C DE 52 01 02 04");
  // Only the second company byte changes, from 01 to 02, so nothing but the company check can
  // reject this one.
  otherCompany[1] = 0x02;
  addPrinter("OtherCompany", otherCompany);
  addPrinter("OtherMAC", advertisementData("00 11 22 01 02 03"));
  addPrinter("NoData", std::nullopt);

  BLEPort& port = makePort();
  const auto start = clock_->now();
  const auto found = port.searchPrinter();
  // The search does not stop at the first printers it hears; it listens for its full time in order
  // to catch more.
  EXPECT_GE(secondsSince(start), 3.5);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 3U);
  // The results come in the order the printers were added, which the indexed checks below rely on.
  EXPECT_EQ((*found)[0].portName(), "BLE:Printer1");
  EXPECT_EQ((*found)[0].macAddress(), "8c:de:52:01:02:03");
  EXPECT_EQ((*found)[0].modelName(), "RAD143");
  EXPECT_EQ((*found)[1].portName(), "BLE:Second");
  EXPECT_EQ((*found)[1].macAddress(), "34:81:f4:0a:0b:0c");
  EXPECT_EQ((*found)[1].modelName(), "VU700");
  EXPECT_EQ((*found)[2].portName(), "BLE:");

  // The ignored ones cannot be opened either.
  for (const char* name : {"Short", "OtherCompany", "OtherMAC", "NoData"}) {
    SCOPED_TRACE(name);
    BLEPort& other = makePort();
    EXPECT_FALSE(other.openWithName(name, 10, nullptr));
  }
}

// 250 bytes leave as 100, 100 and 50. In CoreBluetooth type 0 is a write with response, so each
// chunk is confirmed. The last check joins the chunks again and shows that nothing was lost or
// repeated.
TEST_F(BLEPortTest, SendGoesOutInConfirmedChunksOfAtMost100Bytes) {
  const std::string id = addPrinter();
  BLEPort& port = openPort();
  const Bytes data(250, 0x41);
  EXPECT_EQ(port.sendData(data, nullptr), 250);
  const auto writes = sim_->transcript("write " + id);
  ASSERT_EQ(writes.size(), 3U);
  EXPECT_NE(writes[0].find(" 100 bytes type=0"), std::string::npos);
  EXPECT_NE(writes[1].find(" 100 bytes type=0"), std::string::npos);
  EXPECT_NE(writes[2].find(" 50 bytes type=0"), std::string::npos);
  EXPECT_EQ(sim_->serialBytes(id), data);
}

// The block may start anywhere in what has arrived. In the second case ten bytes come as 4, 4 and
// 2, so the block begins in the first notification and ends in the third. In the third case 2F
// looks like a header but its block is never completed, and the search must go on to the whole
// block at offset 3.
TEST_F(BLEPortTest, StatusFindsTheBlockAfterStrayBytesAndAcrossNotifications) {
  const struct {
    const char* what;
    Bytes reply;
    std::size_t notificationSize;
  } cases[] = {
      {"two stray bytes", hex("AA BB 23 00 08 00 00 00 00 00 00"), 20},
      {"split in notifications of 4", hex("AA 23 00 08 00 00 00 00 00 00"), 4},
      {"a header whose block is cut, then a whole one", hex("2F 01 02 23 00 08 00 00 00 00 00 00"), 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    addPrinter("Printer1", advertisementData("8C DE 52 01 02 03"), c.notificationSize);
    // The device is shared by all the cases, so the answer of the previous case has to go before a
    // new one is set.
    device_->clearAnswers();
    device_->answer(kStatusTrigger, c.reply);
    BLEPort& port = openPort();
    printer::VuvaPrinterStatus_2 status{};
    ASSERT_TRUE(port.getParsedStatus(&status, 10, true));
    // The raw bytes must be exactly the nine of the block, without the stray bytes that came
    // before it.
    EXPECT_EQ(Bytes(status.raw, status.raw + status.rawLength), kOfflineBlock);
    EXPECT_EQ(status.offline, 1U);
    EXPECT_EQ(status.etbAvailable, 1U);
    port.close();
    // Otherwise the next case would start from the identifier remembered here instead of scanning
    // for the peripheral it has just added.
    printer::VUVA_BLEPortManager::sharedManager().forgetName("Printer1");
  }
}

// Four of the nine bytes come at first and the other five later. A port that threw away an
// incomplete block between polls would find no header in the second part and time out.
TEST_F(BLEPortTest, StatusKeepsABlockSplitAcrossPolls) {
  addPrinter();
  device_->answer(kStatusTrigger, hex("23 00 08 00"));
  BLEPort& port = openPort();
  // The rest comes once the port has polled twice with only the first part.
  const int base = driver_.steps();
  driver_.onStep([this, base](int step) {
    if (step == base + 5) device_->send(hex("00 00 00 00 00"));
  });
  printer::VuvaPrinterStatus_2 status{};
  ASSERT_TRUE(port.getParsedStatus(&status, 10, true));
  EXPECT_EQ(Bytes(status.raw, status.raw + status.rawLength), kOfflineBlock);
}

// With the radio off, a search and an open both fail. The second half turns it on after two
// virtual seconds, inside the ten the open allows, so the open has to wait for the state change
// rather than give up at the first look.
TEST_F(BLEPortTest, PowerOffGivesNoAndPowerOnLaterIsWaitedFor) {
  addPrinter();
  sim_->setState(platform::CBManagerState::PoweredOff);
  {
    BLEPort& port = makePort();
    const auto start = clock_->now();
    // This checks for no result at all, which is not the same as an empty list. The search still
    // takes its whole time.
    EXPECT_FALSE(port.searchPrinter());
    EXPECT_GE(secondsSince(start), 3.5);
    EXPECT_FALSE(port.openWithName("Printer1", 10, nullptr));
  }
  sim_->scheduleState(std::chrono::seconds(2), platform::CBManagerState::PoweredOn);
  BLEPort& port = makePort();
  EXPECT_TRUE(port.openWithName("Printer1", 10, nullptr));
}

// A checked block ends either on the counter reply, after which the port asks for a fresh status,
// or on a whole status block in the reply itself. A 7-byte block alone is not enough, so that case
// runs past the 10 second timeout and returns false.
TEST_F(BLEPortTest, EndTakesTheCounterReplyButNotALoneSevenByteBlock) {
  const struct {
    const char* what;
    Bytes endReply;
    bool ends;
  } cases[] = {
      {"counter reply, then a fresh status", kCounterReply, true},
      {"counter reply split over two notifications", kCounterReply, true},
      {"a lone 7-byte block", hex("0F 00 08 00 00 00 00"), false},
      {"a status block after two other bytes", hex("AA BB 23 00 08 00 00 00 00 00 00"), true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the second case uses notifications of 5 bytes, which cuts its 8-byte reply into 5 and
    // 3. The first case has the same reply in one piece.
    addPrinter("Printer1", advertisementData("8C DE 52 01 02 03"), ++n == 2 ? 5 : 20);
    device_->clearAnswers();
    device_->answer(kEndTrigger, c.endReply);
    device_->answer(kStatusTrigger, kOfflineBlock);
    BLEPort& port = openPort();
    port.setEndCheckedBlockTimeoutMillis(10000);
    printer::VuvaPrinterStatus_2 status{};
    const auto start = clock_->now();
    EXPECT_EQ(port.endCheckedBlock(&status, 0), c.ends);
    if (c.ends) {
      // In the counter cases these bytes come from the status request that follows; in the last
      // case they are in the end reply, after AA BB.
      EXPECT_EQ(Bytes(status.raw, status.raw + status.rawLength), kOfflineBlock);
    } else {
      EXPECT_GT(secondsSince(start), 10.0);
    }
    port.close();
    printer::VUVA_BLEPortManager::sharedManager().forgetName("Printer1");
  }
}

// The 29 bytes fit into one chunk and finish with the status request, which is what the scripted
// device answers. The begin succeeds although that status says offline, so a caller has to look at
// the status as well as the return value.
TEST_F(BLEPortTest, BeginSendsItsCommandsInOneSendAndReadsTheStatus) {
  const std::string id = addPrinter();
  device_->answer(kStatusTrigger, kOfflineBlock);
  BLEPort& port = openPort();
  printer::VuvaPrinterStatus_2 status{};
  ASSERT_TRUE(port.beginCheckedBlock(&status));
  EXPECT_EQ(sim_->serialBytes(id), hex("1B 2A 72 42 1B 1D 03 04 00 00 1B 1E 61 01 1B 1D 03 02 00 00 "
                                       "1B 1D 03 03 00 00 1B 06 01"));
  EXPECT_EQ(status.offline, 1U);
}

// The first open scans and stores the identifier under the name, and the second retrieves the
// peripheral by it without a scan. A failed connection drops the identifier, so the open after it
// scans again.
TEST_F(BLEPortTest, ASecondOpenReusesTheIdentifierAndAFailedConnectionScansAgain) {
  const std::string id = addPrinter();
  openPort().close();
  EXPECT_EQ(printer::VUVA_BLEPortManager::sharedManager().identifierForName("Printer1"), id);
  // Taken after the first open, so its scan is already counted and later scans stand out.
  const std::size_t scans = lines("scan");
  openPort().close();
  EXPECT_EQ(lines("scan"), scans);
  EXPECT_EQ(lines("retrieve " + id), 1U);

  tools::PeripheralFaults refuse;
  refuse.connectError = platform::CBError::make(platform::CBErrorCode::Failed, "refused");
  sim_->setFaults(id, refuse);
  BLEPort& failing = makePort();
  PortError error;
  EXPECT_FALSE(failing.openWithName("Printer1", 10, &error));
  // The link's own error code reaches the caller unchanged.
  EXPECT_EQ(error.code, static_cast<long>(platform::CBErrorCode::Failed));
  EXPECT_FALSE(printer::VUVA_BLEPortManager::sharedManager().identifierForName("Printer1"));

  sim_->setFaults(id, {});
  openPort();
  // One more scan covers the last two opens together: the refused one still went by the remembered
  // identifier, and only this one had to scan.
  EXPECT_EQ(lines("scan"), scans + 1);
}

// A timeout while the services are looked up leads to a new connection as long as the open's time
// lasts. Two timeouts give three connects, the last of which succeeds.
TEST_F(BLEPortTest, EntryTimeoutsReconnectUntilTheDeadline) {
  const std::string id = addPrinter();
  tools::PeripheralFaults twice;
  twice.serviceTimeouts = 2;
  sim_->setFaults(id, twice);
  openPort();
  EXPECT_EQ(lines("connect " + id), 3U);
  port_->close();

  // The second half starts from a scan again, not from the identifier the successful open has
  // stored.
  printer::VUVA_BLEPortManager::sharedManager().forgetName("Printer1");
  tools::PeripheralFaults always;
  // More timeouts than ten seconds can use up, so only the deadline can end this open.
  always.serviceTimeouts = 1000000;
  sim_->setFaults(id, always);
  BLEPort& port = makePort();
  const auto start = clock_->now();
  PortError error;
  EXPECT_FALSE(port.openWithName("Printer1", 10, &error));
  EXPECT_EQ(error.code, 6);
  EXPECT_GE(secondsSince(start), 10.0);
}

// A failed open must leave no connection behind, whichever step it had reached. Each case sets the
// faults anew and forgets the name, so nothing carries over from the one before.
TEST_F(BLEPortTest, OpenFaultsOfTheLinkGiveNoAndLeaveThePortClosed) {
  const std::string id = addPrinter();
  const platform::CBError refused = platform::CBError::make(platform::CBErrorCode::Failed, "refused");
  struct Case {
    const char* what;
    tools::PeripheralFaults faults;
    bool opens;
  };
  std::vector<Case> cases(3);
  // The whole case is assigned first and its fault set afterwards; the other way round the
  // assignment would wipe the fault.
  cases[0] = {"a connect that is never answered", {}, false};
  cases[0].faults.connectHangs = true;
  cases[1] = {"characteristics that fail", {}, false};
  cases[1].faults.characteristicError = refused;
  // The port does not look at an error the notification switch reports.
  cases[2] = {"notifications that fail", {}, true};
  cases[2].faults.notifyError = refused;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim_->setFaults(id, c.faults);
    printer::VUVA_BLEPortManager::sharedManager().forgetName("Printer1");
    BLEPort& port = makePort();
    EXPECT_EQ(port.openWithName("Printer1", 10, nullptr), c.opens);
    EXPECT_EQ(port.connected(), c.opens);
    port.close();
    // Checked in the simulator and not only in the port, so a connection the port has lost track
    // of would show up.
    EXPECT_FALSE(sim_->isConnected(id));
  }
}

// The first send gives up without its confirmation, which is then still on its way. If the port
// credited it to the second write, that send would return 2 instead of -1.
TEST_F(BLEPortTest, ALateConfirmationDoesNotConfirmTheNextWrite) {
  const std::string id = addPrinter();
  BLEPort& port = openPort();
  tools::PeripheralFaults late;
  late.confirmation = tools::PeripheralFaults::Confirmation::Late;
  sim_->setFaults(id, late);
  EXPECT_EQ(port.sendData(hex("01 02 03"), nullptr), -1);

  // The next write is never confirmed; the first one's confirmation comes
  // while the port waits for it.
  tools::PeripheralFaults missing;
  missing.confirmation = tools::PeripheralFaults::Confirmation::Missing;
  sim_->setFaults(id, missing);
  // Counted before the second send, so the step hook can tell when that write has gone out and
  // releases the old confirmation only then.
  const std::size_t writes = lines("write " + id);
  driver_.onStep([this, id, writes](int) {
    if (lines("write " + id) > writes) sim_->releaseLateConfirmations();
  });
  EXPECT_EQ(port.sendData(hex("04 05"), nullptr), -1);
  // Proves that the old confirmation really arrived, since the send would return -1 without it
  // too.
  EXPECT_EQ(lines("-> confirmed late"), 1U);
}

// Without the error the 250 bytes would take three writes. The first one is refused, so the other
// two must not go out, and the caller gets the link's code and text.
TEST_F(BLEPortTest, AConfirmationErrorEndsTheSend) {
  const std::string id = addPrinter();
  BLEPort& port = openPort();
  tools::PeripheralFaults refused;
  refused.confirmation = tools::PeripheralFaults::Confirmation::Error;
  refused.confirmationError = platform::CBError::make(platform::CBErrorCode::Failed, "write refused");
  sim_->setFaults(id, refused);
  PortError error;
  EXPECT_EQ(port.sendData(Bytes(250, 0x41), &error), -1);
  EXPECT_EQ(error.code, static_cast<long>(platform::CBErrorCode::Failed));
  EXPECT_EQ(error.description, "write refused");
  EXPECT_EQ(lines("write " + id), 1U);
}

// The link breaks after 150 bytes: the first chunk of 100 and half of the second. The send returns
// -1 and not the number of bytes that arrived, so a caller cannot learn from it how much the
// printer took.
TEST_F(BLEPortTest, ALinkDroppedMidSendFailsTheSend) {
  const std::string id = addPrinter();
  BLEPort& port = openPort();
  tools::PeripheralFaults drop;
  drop.dropAfterBytes = 150;
  sim_->setFaults(id, drop);
  EXPECT_EQ(port.sendData(Bytes(300, 0x41), nullptr), -1);
  EXPECT_EQ(sim_->serialBytes(id).size(), 150U);
  EXPECT_FALSE(port.connected());
  port.close();
  port.close();  // a second close does nothing
}

// The reply has 36 bytes and comes in six notifications of 6. The text starts at offset 21, inside
// the fourth, and runs into the last, so it has to be put together from three of them. The 0A and
// 00 behind it do not belong to the text.
TEST_F(BLEPortTest, FirmwareTextComesFromItsReplyEvenWhenSplit) {
  addPrinter(6);
  Bytes reply = hex("23 80 00 00 00 00 00 00 00 00 0F 00 00 3A 42 00 0B 1B 23 2A 2C");
  const std::string text = "RAD143 Ver1.2";
  reply.insert(reply.end(), text.begin(), text.end());
  reply.push_back(0x0A);
  reply.push_back(0x00);
  device_->answer(hex("1B 23 2A 0A 00"), reply);
  BLEPort& port = openPort();
  ASSERT_TRUE(port.retrieveFirmwareInformation());
  EXPECT_EQ(port.firmwareInformation(), text);
  // No answer is scripted for this request, so it fails, while the firmware text has already been
  // read.
  EXPECT_FALSE(port.retrieveDipSwitchInformation());
}

// Here the real printer model stands behind the simulated radio in place of scripted answers, and
// one open port goes through a whole job, the firmware request and a status change.
TEST_F(BLEPortTest, AJobOnThePrinterModelIsConfirmedByItsPrintEndCounter) {
  tools::PrinterSettings settings;
  settings.printer = tools::EmulatedPrinter::Vuva;
  settings.vuvaPrintEndCounter = true;
  settings.printLatency = std::chrono::milliseconds(1500);
  settings.firmware = "VU700 Ver2.1";
  // The model gets the test clock, so its 1.5 seconds of printing pass in virtual time together
  // with the port's waits.
  auto model = std::make_shared<tools::PrinterModel>(settings, clock_);
  auto device = std::make_shared<tools::PrinterModelDevice>(model);
  // Needed so that the watch in makePort knows when this model has a reply due.
  models_.push_back(device);
  tools::SimulatedPeripheral p;
  p.name = "Printer1";
  p.manufacturerData = advertisementData("8C DE 52 01 02 03");
  p.services = {tools::BluetoothLESimulator::printerSerialService()};
  p.device = device;
  sim_->addPeripheral(std::move(p));

  BLEPort& port = openPort();
  printer::VuvaPrinterStatus_2 status{};
  ASSERT_TRUE(port.beginCheckedBlock(&status));
  EXPECT_EQ(status.offline, 0U);
  const std::string job = "Hello, printer\n";
  EXPECT_EQ(port.sendData(Bytes(job.begin(), job.end()), nullptr), static_cast<long>(job.size()));
  port.setEndCheckedBlockTimeoutMillis(10000);
  const auto start = clock_->now();
  ASSERT_TRUE(port.endCheckedBlock(&status, 0));
  EXPECT_GE(secondsSince(start), 1.5);  // it waited for the printing
  EXPECT_GE(model->printedBytes(), job.size());

  ASSERT_TRUE(port.retrieveFirmwareInformation());
  EXPECT_EQ(port.firmwareInformation(), "VU700 Ver2.1");

  // The change is made in the model alone. The next status read over the same open connection must
  // show it, not the earlier status.
  model->setOffline(true);
  ASSERT_TRUE(port.getParsedStatus(&status, 10, true));
  EXPECT_EQ(status.offline, 1U);
  port.close();
}

// This test does without the fixture because it needs the BlueZ backend in place of the simulator.
// The backend counts as started even when it cannot reach a bus, and a search then takes its
// normal time and returns nothing.
TEST(BLEPortWithBlueZ, WithoutABusTheSearchFindsNothingAfterItsTime) {
  auto clock = std::make_shared<platform::TestClock>();
  platform::ScopedClock scoped(clock);
  // Set before the backend is made, so the backend is started with an address where no bus
  // listens.
  tests::ScopedSystemBusAddress nowhere("unix:path=/nonexistent/bus-socket");
  platform::ScopedLogCapture log;
  auto backend = std::make_shared<platform::BlueZBackend>();
  ASSERT_TRUE(backend->waitUntilStarted(std::chrono::seconds(20)));
  platform::ScopedBluetoothLEBackend installed(backend);
  auto port = std::make_unique<BLEPort>();
  BLEPort* raw = port.get();
  tests::ClockDriver driver(clock);
  driver.watch(port->dispatchQueue(), [raw] { return raw->answerPending(); });
  const auto start = clock->now();
  EXPECT_FALSE(port->searchPrinter());
  EXPECT_GE(std::chrono::duration<double>(clock->now() - start).count(), 3.5);
  EXPECT_TRUE(log.contains("Bluetooth LE: no system bus"));
  // As in the fixture, the watch with its raw pointer ends before the port goes.
  driver.unwatch();
  port.reset();
}

// Eight threads ask for the manager and all must get the same address. The vector has its full
// size from the start and each thread writes only its own slot, so no lock is needed; the slots
// are read after the joins.
TEST(BLEPortManager, IsOneInstanceEvenWhenThreadsAskFirstTogether) {
  std::vector<std::thread> threads;
  std::vector<printer::VUVA_BLEPortManager*> seen(8);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, i] { seen[i] = &printer::VUVA_BLEPortManager::sharedManager(); });
  }
  for (auto& t : threads) t.join();
  for (auto* m : seen) EXPECT_EQ(m, seen.front());
}

}  // namespace
