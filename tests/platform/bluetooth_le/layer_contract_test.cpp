// What every Bluetooth LE backend must give the layer's users, run on the
// simulator and on the BlueZ backend over a fake org.bluez.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "platform/bluetooth_le/backend.h"
#include "tests/platform/bluetooth_le/radio_rig.h"
#include "tests/support/ble_recorder.h"
#include "tests/support/hex.h"

namespace {

using platform::CBUUID;

// The service open() asks for, and below it the two characteristics it looks up there, one to
// write to and one that notifies.
const char kSerial[] = "49535343-FE7D-4AE5-8FA9-9FAFD205E455";
const char kWrite[] = "49535343-8841-43F4-A8D4-ECBE34729BB3";
const char kNotify[] = "49535343-1E4D-4BD9-BA61-23C647249616";
// Stands for a service a scan can filter on; printers that do not advertise it must stay out of
// such a scan.
const char kOther[] = "4F37D906-3F43-440C-98E0-9E709971CADF";

using RigFactory = std::unique_ptr<tests::RadioRig> (*)();

}  // namespace

namespace tests {
// Names the rig in test names (a factory would print as its address, which
// changes from build to build).
void PrintTo(RigFactory factory, std::ostream* os) { *os << (factory == &makeSimulatorRig ? "simulator" : "bluez"); }
}  // namespace tests

namespace {

// Runs each contract test once per rig. The rig causes radio events, the central and its
// peripherals turn them into callbacks, and the recorder keeps those as text lines. Callbacks come
// on the central's own queue, so tests wait for a line before they check anything that follows
// from it.
class LayerContract : public ::testing::TestWithParam<RigFactory> {
 protected:
  void SetUp() override {
    rig_ = GetParam()();
    // A rig that cannot start skips the test instead of failing it. TearDown() still runs then,
    // with the backend and central pointers empty.
    if (!rig_->start()) GTEST_SKIP() << rig_->skipReason();
    // The central is given no backend of its own, so this one has to be installed before
    // makeCentral().
    backend_ = std::make_unique<platform::ScopedBluetoothLEBackend>(rig_->backend());
  }
  void TearDown() override {
    // The central goes while its backend is still installed, and the backend is uninstalled before
    // the rig behind it goes.
    central_.reset();
    backend_.reset();
    rig_.reset();
  }

  // Printers differ by name and advertised services alone; the manufacturer bytes are the same for
  // all of them.
  void addPrinter(const std::string& name, std::vector<std::string> advertised = {}) {
    tests::RigPrinter p;
    p.name = name;
    p.manufacturerBytes = tests::hex("8C DE 52 01 02 03 00 52 41 44");
    p.serviceUUIDs = std::move(advertised);
    p.device = std::make_shared<tests::EchoDevice>();
    rig_->addPrinter(p);
  }

  void makeCentral() {
    central_ = std::make_unique<platform::CBCentralManager>(recorder_,
                                                            platform::DispatchQueue::createSerial("test.central"));
    // A failed assertion here leaves only makeCentral(), not the test that called it.
    ASSERT_TRUE(recorder_->waitForLine("state 5"));
  }

  // Scans until the printer is heard and gives its peripheral.
  std::shared_ptr<platform::CBPeripheral> find(const std::string& name) {
    // The empty optional means no filter, so printers that advertise no service are found too.
    central_->scanForPeripheralsWithServices(std::nullopt, {});
    EXPECT_TRUE(recorder_->waitForLine("discovered " + name));
    central_->stopScan();
    for (const auto& p : recorder_->peripherals()) {
      if (p->name() == name) return p;
    }
    return nullptr;
  }

  // Connects and sets up the serial channel; gives its write characteristic.
  std::shared_ptr<platform::CBCharacteristic> open(const std::shared_ptr<platform::CBPeripheral>& p) {
    // Service, characteristic and notification results go to the peripheral's delegate, so it must
    // be set before the first request. Connection results go to the central's.
    p->setDelegate(recorder_);
    central_->connectPeripheral(p, {});
    // Fatal assertions need a function that returns void, so a failed wait is recorded and the
    // call goes on; callers check the result for null.
    EXPECT_TRUE(recorder_->waitForLine("connected"));
    p->discoverServices(std::vector<CBUUID>{CBUUID::UUIDWithString(kSerial)});
    EXPECT_TRUE(recorder_->waitForLine("services"));
    // Guards front(), since discovery can end with an empty list.
    if (p->services().empty()) return nullptr;
    auto service = p->services().front();
    p->discoverCharacteristics(std::vector<CBUUID>{CBUUID::UUIDWithString(kWrite), CBUUID::UUIDWithString(kNotify)},
                               service);
    EXPECT_TRUE(recorder_->waitForLine("characteristics"));
    std::shared_ptr<platform::CBCharacteristic> write;
    for (const auto& c : service->characteristics()) {
      // Turning notifications on here is what the wait for "notifying" after the loop depends on.
      if (c->UUID() == CBUUID::UUIDWithString(kNotify)) p->setNotifyValue(true, c);
      if (c->UUID() == CBUUID::UUIDWithString(kWrite)) write = c;
    }
    EXPECT_TRUE(recorder_->waitForLine("notifying"));
    return write;
  }

  std::unique_ptr<tests::RadioRig> rig_;
  std::unique_ptr<platform::ScopedBluetoothLEBackend> backend_;
  std::shared_ptr<tests::BLERecorder> recorder_ = std::make_shared<tests::BLERecorder>();
  std::unique_ptr<platform::CBCentralManager> central_;
};

TEST_P(LayerContract, ReportsEveryStateChange) {
  makeCentral();
  rig_->setPowered(false);
  ASSERT_TRUE(recorder_->waitForLine("state 4"));
  EXPECT_EQ(central_->state(), platform::CBManagerState::PoweredOff);
  rig_->setPowered(true);
  // The first "state 5" is still recorded, so a plain wait would return at once; the second one
  // has to be counted.
  ASSERT_TRUE(recorder_->waitForCount("state 5", 2));
  EXPECT_EQ(recorder_->lines(), (std::vector<std::string>{"state 5", "state 4", "state 5"}));
}

TEST_P(LayerContract, FilteredScanReportsMatchingPeripheralsOnceAndDuplicatesWhenAsked) {
  addPrinter("A", {kOther});
  addPrinter("B");
  makeCentral();
  central_->scanForPeripheralsWithServices(std::vector<CBUUID>{CBUUID::UUIDWithString(kOther)}, {});
  ASSERT_TRUE(recorder_->waitForLine("discovered A"));
  rig_->advertise("B");
  rig_->advertise("A");
  // C serves as a marker. It is advertised after B and A, so once it is heard their advertisements
  // have had their turn and the counts below can be trusted.
  addPrinter("C", {kOther});
  rig_->advertise("C");
  ASSERT_TRUE(recorder_->waitForLine("discovered C"));
  EXPECT_EQ(recorder_->lines("discovered A").size(), 1U);
  EXPECT_TRUE(recorder_->lines("discovered B").empty());

  central_->stopScan();
  // Drops the first scan's lines, which would otherwise count towards the three expected below.
  recorder_->clear();
  central_->scanForPeripheralsWithServices(std::nullopt,
                                           {{platform::CBCentralManagerScanOptionAllowDuplicatesKey, true}});
  ASSERT_TRUE(recorder_->waitForLine("discovered B"));
  rig_->advertise("A");
  rig_->advertise("A");
  // The scan itself reports A once and the two calls add two more, which makes three.
  EXPECT_TRUE(recorder_->waitForCount("discovered A", 3));
}

TEST_P(LayerContract, ManufacturerDataStartsWithTheCompanyIdentifierLittleEndian) {
  addPrinter("Printer1");
  makeCentral();
  central_->scanForPeripheralsWithServices(std::nullopt, {});
  ASSERT_TRUE(recorder_->waitForLine("discovered Printer1"));
  // The company identifier 0x01B0 comes first with its low byte in front, B0 01, followed by the
  // bytes given in addPrinter().
  EXPECT_EQ(recorder_->lines("discovered").front(),
            "discovered Printer1 rssi=-60 data=B0 01 8C DE 52 01 02 03 00 52 41 44");
}

TEST_P(LayerContract, ConnectEntriesCharacteristicsAndNotifyAnswerInOrder) {
  addPrinter("Printer1");
  makeCentral();
  auto p = find("Printer1");
  ASSERT_TRUE(p);
  // Removes the state and discovery lines, so that the exact list below holds just what open()
  // causes.
  recorder_->clear();
  ASSERT_TRUE(open(p));
  EXPECT_EQ(recorder_->lines(), (std::vector<std::string>{"connected", "services n=1 code=none",
                                                          "characteristics n=2 code=none", "notifying on code=none"}));
  EXPECT_EQ(p->state(), platform::CBPeripheralState::Connected);
  EXPECT_EQ(p->services().front()->UUID(), CBUUID::UUIDWithString(kSerial));
}

TEST_P(LayerContract, EachConfirmedWriteGetsOneConfirmationInOrderAndNotificationsCarryTheReplies) {
  addPrinter("Printer1");
  makeCentral();
  auto p = find("Printer1");
  ASSERT_TRUE(p);
  auto write = open(p);
  ASSERT_TRUE(write);
  recorder_->clear();
  const std::vector<std::vector<std::uint8_t>> chunks = {tests::hex("01 02 03"), tests::hex("1B 06 01"),
                                                         std::vector<std::uint8_t>(100, 0x41)};
  std::vector<std::uint8_t> all;
  for (const auto& c : chunks) {
    // Sends without waiting for the previous confirmation, so the order has to be kept by the
    // layer itself. The chunks of 3, 3 and 100 bytes make 106.
    p->writeValue(c, write, platform::CBCharacteristicWriteType::WithResponse);
    all.insert(all.end(), c.begin(), c.end());
  }
  ASSERT_TRUE(recorder_->waitForCount("confirmed", 3));
  EXPECT_EQ(recorder_->lines("confirmed"), std::vector<std::string>(3, "confirmed code=none"));
  EXPECT_EQ(rig_->serialBytes("Printer1"), all);
  // Waits for a number of bytes rather than of notifications, so the reply may arrive cut into
  // pieces of any size.
  ASSERT_TRUE(recorder_->waitForReceived(all.size()));
  EXPECT_EQ(recorder_->received(), all);
}

TEST_P(LayerContract, CancelEndsTheConnectionWithADisconnectionWithoutError) {
  addPrinter("Printer1");
  makeCentral();
  auto p = find("Printer1");
  ASSERT_TRUE(p);
  ASSERT_TRUE(open(p));
  central_->cancelPeripheralConnection(p);
  ASSERT_TRUE(recorder_->waitForLine("disconnected"));
  // A disconnection that was asked for carries no error, unlike a link that is lost.
  EXPECT_EQ(recorder_->lines("disconnected"), std::vector<std::string>{"disconnected code=none"});
  EXPECT_EQ(p->state(), platform::CBPeripheralState::Disconnected);
}

TEST_P(LayerContract, NoDiscoveryAfterStopScan) {
  addPrinter("Printer1");
  makeCentral();
  auto p = find("Printer1");
  ASSERT_TRUE(p);
  recorder_->clear();
  rig_->advertise("Printer1");
  // The connection serves as a marker: once "connected" is recorded, a discovery wrongly reported
  // for the advertisement before it should have shown up.
  central_->connectPeripheral(p, {});
  ASSERT_TRUE(recorder_->waitForLine("connected"));
  EXPECT_TRUE(recorder_->lines("discovered").empty());
}

struct FaultCase {
  tests::RigFault fault;
  const char* line;  // the callback that reports it
  bool timeout;      // code 6 (else any other code but 0)
};

TEST_P(LayerContract, ErrorCodesTellATimeoutFromOtherFailures) {
  const FaultCase cases[] = {
      {tests::RigFault::ConnectFails, "failed", false},
      {tests::RigFault::LinkLostBeforeServices, "services", true},
      {tests::RigFault::WriteFails, "confirmed", false},
  };
  int n = 0;
  makeCentral();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // One central serves all the cases, so each takes a printer of its own and a fault stays with
    // the printer it was set for.
    const std::string name = "Printer" + std::to_string(++n);
    addPrinter(name);
    rig_->setFault(name, c.fault);
    recorder_->clear();
    auto p = find(name);
    ASSERT_TRUE(p);
    p->setDelegate(recorder_);
    recorder_->clear();
    central_->connectPeripheral(p, {});
    // A refused connection never reports "connected", so that case goes straight to the wait for
    // its own line.
    if (c.fault != tests::RigFault::ConnectFails) {
      ASSERT_TRUE(recorder_->waitForLine("connected"));
      if (c.fault == tests::RigFault::LinkLostBeforeServices) {
        p->discoverServices(std::vector<CBUUID>{CBUUID::UUIDWithString(kSerial)});
      } else {
        // open() connects a second time. Without clearing, its wait would be met by the line of
        // the first connection.
        recorder_->clear();
        auto write = open(p);
        ASSERT_TRUE(write);
        p->writeValue(tests::hex("01"), write, platform::CBCharacteristicWriteType::WithResponse);
      }
    }
    ASSERT_TRUE(recorder_->waitForLine(c.line));
    const std::string line = recorder_->lines(c.line).front();
    // Skips the five characters of "code=" and keeps the rest, so "confirmed code=none" gives
    // "none".
    const std::string code = line.substr(line.rfind("code=") + 5);
    if (c.timeout) {
      EXPECT_EQ(code, "6");
    } else {
      // These three checks together demand an error that is present, is not zero and is not the
      // timeout.
      EXPECT_NE(code, "6");
      EXPECT_NE(code, "0");
      EXPECT_NE(code, "none");
    }
    // Ends whatever link the case left, so that it cannot add lines to the next one.
    central_->cancelPeripheralConnection(p);
  }
}

// Two suites over the same tests, so a machine that cannot run the private bus skips the BlueZ
// half and still runs this one.
INSTANTIATE_TEST_SUITE_P(Simulator, LayerContract, ::testing::Values(&tests::makeSimulatorRig));
INSTANTIATE_TEST_SUITE_P(BlueZ, LayerContract, ::testing::Values(&tests::makeBlueZRig));

// The proximity manager's way: callbacks on the global concurrent queue, a
// scan filtered on the dongles' UUID with every advertisement reported, each
// with its signal strength.
TEST(BluetoothLESimulator, ScanOnTheGlobalQueueReportsEveryAdvertisementWithItsSignalStrength) {
  auto sim = tools::BluetoothLESimulator::create();
  platform::ScopedBluetoothLEBackend installed(sim);
  tools::SimulatedPeripheral dongle;
  dongle.name = "RZ112233AABBCC";
  dongle.manufacturerData = tests::hex("FF FF 00 11 22 AA BB CC");
  dongle.serviceUUIDs = {kOther};
  dongle.rssi = {-60, -62, -61, -70};
  const std::string id = sim->addPeripheral(dongle);
  // Advertises no service, so the filter must drop it; its strength of -40 would stand out in the
  // lines below.
  tools::SimulatedPeripheral other;
  other.name = "Other";
  other.rssi = {-40};
  sim->addPeripheral(other);

  auto recorder = std::make_shared<tests::BLERecorder>();
  platform::CBCentralManager central(recorder, platform::DispatchQueue::global());
  ASSERT_TRUE(recorder->waitForLine("state 5"));
  central.scanForPeripheralsWithServices(std::vector<CBUUID>{CBUUID::UUIDWithString(kOther)},
                                         {{platform::CBCentralManagerScanOptionAllowDuplicatesKey, true}});
  sim->advertise(id, 3);
  // One report from the start of the scan and three from advertise() use each of the four
  // strengths once.
  ASSERT_TRUE(recorder->waitForCount("discovered", 4));
  auto lines = recorder->lines("discovered");
  // Callbacks on a concurrent queue may be recorded in any order. Sorted as text, the strengths
  // run -60, -61, -62, -70.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "discovered RZ112233AABBCC rssi=-60 data=FF FF 00 11 22 AA BB CC",
                       "discovered RZ112233AABBCC rssi=-61 data=FF FF 00 11 22 AA BB CC",
                       "discovered RZ112233AABBCC rssi=-62 data=FF FF 00 11 22 AA BB CC",
                       "discovered RZ112233AABBCC rssi=-70 data=FF FF 00 11 22 AA BB CC",
                   }));
  central.stopScan();
}

TEST(NullBluetoothLEBackend, ReportsUnsupportedAndFindsNothing) {
  platform::ScopedBluetoothLEBackend none(std::make_shared<platform::NullBluetoothLEBackend>());
  auto recorder = std::make_shared<tests::BLERecorder>();
  platform::CBCentralManager central(recorder, platform::DispatchQueue::createSerial("test.null"));
  ASSERT_TRUE(recorder->waitForLine("state"));
  // The whole record is compared, so a second state change or a stray discovery would fail here.
  EXPECT_EQ(recorder->lines(), std::vector<std::string>{"state 2"});
  EXPECT_EQ(central.state(), platform::CBManagerState::Unsupported);
  EXPECT_TRUE(central.retrievePeripheralsWithIdentifiers({"anything"}).empty());
}

// A short form stands for the long one with its four digits filled in, so 180A equals
// 0000180a-0000-1000-8000-00805f9b34fb. Letter case and missing dashes make no difference, but a
// wrong separator makes the text invalid and unequal to any valid UUID.
TEST(CBUUID, ShortAndLongFormsOfOneUUIDAreEqual) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"180A", "0000180a-0000-1000-8000-00805f9b34fb", true},
      {"49535343-fe7d-4ae5-8fa9-9fafd205e455", "49535343-FE7D-4AE5-8FA9-9FAFD205E455", true},
      {"49535343FE7D4AE58FA99FAFD205E455", "49535343-FE7D-4AE5-8FA9-9FAFD205E455", true},
      {"180A", "180B", false},
      {"not-a-uuid", "not-a-uuid", true},  // both invalid: equal to each other only
      {"not-a-uuid", "180A", false},
      {"49535343-FE7D-4AE5-8FA9_9FAFD205E455", "49535343-FE7D-4AE5-8FA9-9FAFD205E455", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(CBUUID::UUIDWithString(c.a) == CBUUID::UUIDWithString(c.b), c.equal);
  }
  EXPECT_FALSE(CBUUID::UUIDWithString("xyz").isValid());
}

}  // namespace
