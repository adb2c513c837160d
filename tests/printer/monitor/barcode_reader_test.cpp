// The barcode reader task over the emulated LAN printer (replies inside
// status-block data) and over an accessory link (raw replies): the reader
// coming and going, scanned data, the replies' faults, idle rounds that keep
// the print connection, and printers without a reader.

#include "monitor_test_support.h"
#include "tools/emulator/printer_emulator.h"

namespace monitor_test {
namespace {

using printer::LumbraExtManagerBarcodeReaderStatus;
using tools::BarcodeReaderFault;

// Ends in 0x0D 0x0A on purpose: the tests compare whole byte vectors, so a monitor that trimmed
// line ends would fail them.
const Bytes kScan{0x41, 0x42, 0x0D, 0x0A};

// A reader monitor on either carrier.
class ReaderRig {
 public:
  // With lan true the rig starts its own emulator at 127.20.3.host and leaves accessory alone;
  // otherwise it ignores host and puts a raw reader model into the fixture's accessory printer. A
  // failed start is kept in started_, because gtest's ASSERT macros cannot be used in a
  // constructor, so each test has to check started() first.
  ReaderRig(MonitorTest& test, std::shared_ptr<AccessoryPrinter> accessory, bool lan, int host,
            std::shared_ptr<RecordingDelegate> delegate)
      : lan_(lan) {
    if (lan) {
      tools::EmulatorOptions o;
      o.address = address(3, host);
      emulator_ = std::make_unique<tools::PrinterEmulator>(o);
      started_ = emulator_->start();
      model_ = &emulator_->model();
      model_->attachBarcodeReader();
      portName_ = "TCP:" + o.address;
    } else {
      // Must be set before the monitor connects: the fake port links itself to the model inside
      // open(), and without one its writes reach no reader.
      accessory->model = rawReaderModel();
      model_ = accessory->model.get();
      started_ = true;
      portName_ = "USB:Printer";
    }
    monitor_ = LumbraExtManager::initWithType(LumbraExtManagerType::BarcodeReaderOnly, portName_, "", 10000);
    monitor_->setDelegate(delegate);
    (void)test;
  }
  // A monitor that is watching stays alive after its last outside owner lets go, so dropping
  // monitor_ would not stop it. Disconnecting here, before the members are destroyed, ends it
  // while the emulator and its model still exist.
  ~ReaderRig() { monitor_->disconnect(); }

  bool started() const { return started_; }
  tools::PrinterModel& model() { return *model_; }
  LumbraExtManager& monitor() { return *monitor_; }
  tools::PrinterEmulator* emulator() { return emulator_.get(); }

 private:
  bool lan_;
  bool started_ = false;
  std::unique_ptr<tools::PrinterEmulator> emulator_;
  // Not owned: it points into emulator_ on the LAN and into the fixture's AccessoryPrinter
  // otherwise. Both outlive the monitor's disconnect.
  tools::PrinterModel* model_ = nullptr;
  std::string portName_;
  std::shared_ptr<LumbraExtManager> monitor_;
};

class ReaderTest : public MonitorTest, public ::testing::WithParamInterface<bool> {
 protected:
  std::unique_ptr<ReaderRig> rig(int host) {
    return std::make_unique<ReaderRig>(*this, printer_, GetParam(), host, delegate_);
  }
};

TEST_P(ReaderTest, ReportsTheReaderComingAndGoingAndItsScansAsTheyAre) {
  auto r = rig(1);
  ASSERT_TRUE(r->started());
  ASSERT_TRUE(r->monitor().connect());
  ASSERT_TRUE(delegate_->waitForCount(Event::BarcodeReaderConnect, 1));
  r->model().scanBarcode(kScan);
  ASSERT_TRUE(delegate_->waitForCount(Event::BarcodeDataReceive, 1));
  // The short and long forms are recorded as separate entries, so each needs its own wait; without
  // this one, front() on the long form below could meet an empty list.
  ASSERT_TRUE(delegate_->waitForCount(Event::BarcodeDataReceive, 1, Form::Long));
  EXPECT_EQ(delegate_->of(Event::BarcodeDataReceive).front().data, kScan);
  EXPECT_EQ(delegate_->of(Event::BarcodeDataReceive, Form::Long).front().data, kScan);
  r->model().detachBarcodeReader();
  ASSERT_TRUE(delegate_->waitForCount(Event::BarcodeReaderDisconnect, 1));
  EXPECT_EQ(r->monitor().barcodeReaderStatus(), LumbraExtManagerBarcodeReaderStatus::Disconnect);
  r->model().attachBarcodeReader();
  // Counts add up over the whole test: the first connect is already 1, so the return of the reader
  // makes 2.
  ASSERT_TRUE(delegate_->waitForCount(Event::BarcodeReaderConnect, 2));
  EXPECT_EQ(delegate_->count(Event::BarcodeReaderImpossible), 0U);
}

struct FaultCase {
  const char* name;
  BarcodeReaderFault fault;
  // What the scan gives: its bytes, an empty buffer, or nothing at all.
  std::optional<Bytes> delivered;
};

// The position in this table is the test parameter, so Range(0, 6) below has to match its length.
// Bytes{} expects one callback with no data, while nullopt expects no callback. 1025 is one more
// than the 1024 bytes the receive buffer holds.
const FaultCase kFaults[] = {
    {"split reply", BarcodeReaderFault::SplitReply, kScan},
    {"noise before the header", BarcodeReaderFault::NoiseBeforeHeader, kScan},
    {"bytes past the length", BarcodeReaderFault::TrailingBytes, kScan},
    {"length 0", BarcodeReaderFault::LengthZero, Bytes{}},
    {"length 1025", BarcodeReaderFault::LengthTooLong, std::nullopt},
    {"data after 0.6 s", BarcodeReaderFault::LateData, std::nullopt},
};

class ReaderFaultTest : public MonitorTest, public ::testing::WithParamInterface<std::tuple<bool, int>> {};

TEST_P(ReaderFaultTest, KeepsTheScanOrDropsItWithoutImpossible) {
  const auto [lan, index] = GetParam();
  const FaultCase& c = kFaults[index];
  SCOPED_TRACE(c.name);
  // Index 0 to 5 gives hosts 10 to 15, so no two LAN cases share an address.
  ReaderRig r(*this, printer_, lan, 10 + index, delegate_);
  ASSERT_TRUE(r.started());
  r.model().setBarcodeReaderFault(c.fault);
  ASSERT_TRUE(r.monitor().connect());
  ASSERT_TRUE(delegate_->waitForCount(Event::BarcodeReaderConnect, 1));
  r.model().scanBarcode(kScan);
  // The fault may be lifted only after the monitor has asked for the first scan's data; lifted
  // earlier, that scan could be answered without the fault and the case would test nothing.
  ASSERT_TRUE(tests::eventually([&] { return r.model().readerDataRequests() >= 1; }, kBound));
  // A second scan without the fault shows that the first one is over.
  r.model().setBarcodeReaderFault(BarcodeReaderFault::None);
  const Bytes second{0x39, 0x38};
  r.model().scanBarcode(second);
  // Waits for the second scan by its bytes, not by a count, because the number of deliveries
  // depends on the case: two when the first scan is kept, one when it is dropped.
  ASSERT_TRUE(delegate_->waitFor([&](const RecordingDelegate& d) {
    for (const Received& got : d.of(Event::BarcodeDataReceive)) {
      if (got.data == second) return true;
    }
    return false;
  }));
  std::vector<Bytes> scans;
  for (const Received& got : delegate_->of(Event::BarcodeDataReceive)) scans.push_back(got.data);
  std::vector<Bytes> expected;
  if (c.delivered) expected.push_back(*c.delivered);
  expected.push_back(second);
  // Comparing the full list also catches duplicates, wrong order and leftover bytes. For "length
  // 0" it must be an empty buffer and then 0x39 0x38; for "length 1025" just 0x39 0x38.
  EXPECT_EQ(scans, expected);
  EXPECT_EQ(delegate_->count(Event::BarcodeReaderImpossible), 0U);
}

INSTANTIATE_TEST_SUITE_P(Faults, ReaderFaultTest, ::testing::Combine(::testing::Bool(), ::testing::Range(0, 6)));

TEST_P(ReaderTest, AReaderThatNeverAnswersIsImpossibleOnce) {
  auto r = rig(2);
  ASSERT_TRUE(r->started());
  r->model().setBarcodeReaderFault(BarcodeReaderFault::NoAnswer);
  ASSERT_TRUE(r->monitor().connect());
  ASSERT_TRUE(delegate_->waitForCount(Event::BarcodeReaderImpossible, 1));
  // Four requests in total mean the silence lasted over several rounds, so a monitor that reported
  // it every round would show more than one Impossible at the end.
  ASSERT_TRUE(tests::eventually([&] { return r->model().readerStatusRequests() >= 4; }, kBound));
  r->model().setBarcodeReaderFault(BarcodeReaderFault::None);
  ASSERT_TRUE(delegate_->waitForCount(Event::BarcodeReaderConnect, 1));
  EXPECT_EQ(delegate_->count(Event::BarcodeReaderImpossible), 1U);
}

// The parameter is the carrier, true for the LAN, and the generator puts its name into the test
// name in place of an index.
INSTANTIATE_TEST_SUITE_P(Carriers, ReaderTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Lan" : "Accessory"; });

TEST_F(MonitorTest, IdleReaderRoundsKeepThePrintConnectionAndPassCoverChangesOn) {
  tools::EmulatorOptions o;
  o.address = address(3, 30);
  tools::PrinterEmulator emulator(o);
  ASSERT_TRUE(emulator.start());
  emulator.model().attachBarcodeReader();
  auto m = make(LumbraExtManagerType::PrinterAndBarcodeReader, "TCP:" + o.address);
  ASSERT_TRUE(m->connect());
  ASSERT_TRUE(delegate_->waitForCount(Event::StatusUpdate, 1));
  // Many idle reader rounds, each draining a connection with nothing on it.
  const std::size_t requests = emulator.model().readerStatusRequests();
  // Counted from the value read just before, so ten further requests are needed however many were
  // sent while connecting.
  ASSERT_TRUE(tests::eventually([&] { return emulator.model().readerStatusRequests() >= requests + 10; }, kBound));
  emulator.model().setCoverOpen(true);
  ASSERT_TRUE(delegate_->waitForCount(Event::PrinterCoverOpen, 1));
  EXPECT_TRUE(m->disconnect());
  // Printer and reader rounds share one connection; a round that took an empty read for a broken
  // link and reopened it would raise this to 2.
  EXPECT_EQ(emulator.acceptedConnections(), 1U);
  EXPECT_EQ(delegate_->count(Event::BarcodeReaderImpossible), 0U);
  EXPECT_EQ(delegate_->count(Event::PrinterImpossible), 0U);
}

struct NoReaderCase {
  const char* name;
  tools::EmulatedPrinter printer;
  const char* settings;
};

class NoReaderTest : public MonitorTest, public ::testing::WithParamInterface<int> {};

TEST_P(NoReaderTest, TheReaderIsImpossibleAndThePrinterIsStillWatched) {
  // Indexed by the test parameter, so Range(0, 2) below must match the number of rows; the hosts
  // become 40 and 41.
  static const NoReaderCase cases[] = {{"ESC/POS", tools::EmulatedPrinter::EscPos, "escpos"},
                                       {"portable", tools::EmulatedPrinter::Portable, "portable"}};
  const NoReaderCase& c = cases[GetParam()];
  SCOPED_TRACE(c.name);
  tools::EmulatorOptions o;
  o.address = address(3, 40 + GetParam());
  o.printer = c.printer;
  if (c.printer == tools::EmulatedPrinter::EscPos) o.interfaceName = "ESCPOS-LAN";
  if (c.printer == tools::EmulatedPrinter::Portable) o.firmware = "ZA-Z3 Ver3.0";
  tools::PrinterEmulator emulator(o);
  ASSERT_TRUE(emulator.start());
  auto m = make(LumbraExtManagerType::PrinterAndBarcodeReader, "TCP:" + o.address, c.settings);
  ASSERT_TRUE(m->connect());
  ASSERT_TRUE(delegate_->waitForCount(Event::BarcodeReaderImpossible, 1));
  ASSERT_TRUE(delegate_->waitForCount(Event::PrinterOnline, 1));
  // Opened only after the reader was reported impossible, so the cover event proves that the
  // printer is still being watched after that.
  emulator.model().setCoverOpen(true);
  ASSERT_TRUE(delegate_->waitForCount(Event::PrinterCoverOpen, 1));
  EXPECT_TRUE(m->disconnect());
  EXPECT_EQ(delegate_->count(Event::BarcodeReaderConnect), 0U);
}

INSTANTIATE_TEST_SUITE_P(Printers, NoReaderTest, ::testing::Range(0, 2));

}  // namespace
}  // namespace monitor_test
