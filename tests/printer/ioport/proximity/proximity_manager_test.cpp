// The proximity manager on the Bluetooth LE simulator: advertisements come
// on the global queue from the radio, or straight into the callback where a
// test needs their order.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/run_loop.h"
#include "printer/ioport/port_exception.h"
#include "printer/ioport/proximity/signal_record.h"
#include "tests/printer/ioport/proximity/proximity_rig.h"

namespace {

using namespace std::chrono_literals;
using printer::RZRarizUVEDManager;
using tests::RecordingDelegate;
using Report = RecordingDelegate::Report;

// --- Smoothing ---------------------------------------------------------------------

std::vector<std::optional<std::int32_t>> smooth(std::uint64_t n, const std::vector<std::int32_t>& raws) {
  // The first value creates the record and yields nothing, the later ones go through add, so the
  // result has one entry per raw value. They share one time point, which leaves just the values
  // and n to shape the result.
  std::vector<std::optional<std::int32_t>> out;
  std::optional<printer::SignalRecord> record;
  const platform::TimePoint t{};
  for (std::int32_t r : raws) {
    if (!record) {
      record.emplace(n, r, t);
      out.push_back(std::nullopt);
    } else {
      out.push_back(record->add(r, n, t));
    }
  }
  return out;
}

TEST(SignalSmoothing, TheSevenValueExampleReportsTheLargestOnTheSeventh) {
  // The constructor takes the first value and the loop five more, so -63 is the seventh and fills
  // the window. The largest of the seven is -59, and it goes out unchanged because there is no
  // earlier output to compare it with.
  printer::SignalRecord r(7, -60, {});
  for (std::int32_t v : {-62, -61, -70, -59, -65}) EXPECT_EQ(r.add(v, 7, {}), std::nullopt);
  EXPECT_EQ(r.add(-63, 7, {}), -59);
  EXPECT_EQ(r.maxRSSI.queue(), std::vector<std::int32_t>{-59});
  EXPECT_EQ(r.outputRSSI.queue(), std::vector<std::int32_t>{-59});
}

// With n = 3, five values of -60 give three outputs of -60, which fills the output window. A next
// value of -57 makes the maximum -57, 3 above the last output, so -60 is repeated; -58 is only 2
// above and passes. In the climbing case the outputs are -90, -80 and -70, none of the earlier
// ones near the last, so the jump to -60 is accepted.
TEST(SignalSmoothing, AJumpOfThreeIsHeldBackOnlyWhenAnEarlierOutputStayedClose) {
  const std::vector<std::int32_t> steady = {-60, -60, -60, -60, -60};  // outputs -60 x3 (full)
  const std::vector<std::int32_t> climbing = {-90, -90, -90, -80, -70};  // outputs -90, -80, -70
  const struct {
    const char* what;
    std::vector<std::int32_t> raws;
    std::int32_t next;
    std::int32_t reported;
  } cases[] = {
      {"within 2 of the last: as it is", steady, -58, -58},
      {"2 below: as it is", steady, -62, -60},  // the window still holds -60
      {"3 above after steady outputs: held", steady, -57, -60},
      {"10 above after steady outputs: held", steady, -50, -60},
      {"10 above after outputs that kept climbing: as it is", climbing, -60, -60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto raws = c.raws;
    raws.push_back(c.next);
    const auto out = smooth(3, raws);
    EXPECT_EQ(out.back(), c.reported);
  }
  // Before the output window is full, every maximum goes out as it is.
  EXPECT_EQ(smooth(3, {-90, -90, -90, -50}).back(), -50);
}

TEST(SignalSmoothing, ARecordKeepsItsCapacityButTestsFullnessWithTheCurrentN) {
  // The window size is fixed here at 3, while add compares the fill with the N passed to it.
  // Raising N therefore silences an existing record until it is replaced.
  printer::SignalRecord r(3, -60, {});
  r.add(-60, 3, {});
  EXPECT_EQ(r.add(-61, 3, {}), -60);
  // N grew to 7: a window of 3 never holds 7.
  EXPECT_EQ(r.add(-61, 7, {}), std::nullopt);
}

// --- The manager -------------------------------------------------------------------

class Proximity : public tests::ProximityFixture {};

TEST_F(Proximity, TheSevenValueExampleFromTheRadioReportsOnceWithTheRegisteredPort) {
  // The first argument gives the delegate the signal callback, the second the one for stale
  // dongles.
  auto d = std::make_shared<RecordingDelegate>(true, true);
  m->setDelegate(d);
  m->addSettingForPrinterPortName(std::string("BT:Till1"), std::nullopt, false, std::string("00:11:22:AA:BB:C1"),
                                  std::nullopt, std::string("Till"));
  ASSERT_TRUE(m->startScan());
  // Duplicates must be on: otherwise Core Bluetooth folds repeated advertisements of a peripheral
  // into one, and the window would not fill.
  EXPECT_EQ(rig.sim->transcript("scan ").back().substr(rig.sim->transcript("scan ").back().find("services=")),
            "services=4F37D906-3F43-440C-98E0-9E709971CADF duplicates=1");
  const std::string id =
      addDongle(tools::BluetoothLESimulator::dongleWithMAC(tests::hex("00 11 22 AA BB C1"),
                                                           {-60, -62, -61, -70, -59, -65, -63}));
  EXPECT_EQ(m->getRSSI("00:11:22:AA:BB:C1"), 127);
  rig.sim->advertise(id, 7);
  ASSERT_TRUE(d->waitForReports("00:11:22:AA:BB:C1", 1));
  // Seven advertisements fill the default window of seven exactly once, hence one report.
  EXPECT_EQ(d->reportsOf("00:11:22:AA:BB:C1"), (std::vector<Report>{{"BT:Till1", 1, "00:11:22:AA:BB:C1", -59}}));
  EXPECT_EQ(m->getRSSI("00:11:22:AA:BB:C1"), -59);
  // An unregistered dongle: no port, type 0.
  const std::string other =
      addDongle(tools::BluetoothLESimulator::dongleWithMAC(tests::hex("00 11 22 AA BB C2"), {-40}));
  rig.sim->advertise(other, 7);
  ASSERT_TRUE(d->waitForReports("00:11:22:AA:BB:C2", 1));
  EXPECT_EQ(d->reportsOf("00:11:22:AA:BB:C2").front(), (Report{"", 0, "00:11:22:AA:BB:C2", -40}));
}

TEST_F(Proximity, UnusableAdvertisementsAreDropped) {
  auto d = std::make_shared<RecordingDelegate>(true, true);
  m->setDelegate(d);
  // With N at 3 and three rounds, whatever is accepted once per round fills its window, and
  // getRSSI returns its strength. A kind that is dropped stays at 127.
  ASSERT_TRUE(m->startScan(3));
  auto sm = peripheralNamed("DGAABBCCSM0001");
  auto shortName = peripheralNamed("Dongle7");
  auto named = peripheralNamed("DG00AABBCCDD02");
  const std::vector<std::uint8_t> company = {0x59, 0x00};
  for (int i = 0; i < 3; ++i) {
    feed(tests::hex("FF FF 00 11 22 33 44 55"), 127);           // no signal strength
    feed(tests::hex("FF FF 00 11 22 33 44"), -50);              // FF FF, 7 bytes
    feed(tests::hex("FF FF 00 11 22 33 44 55"), -50, nullptr);  // fine: counts
    // This is the same device as in the last line of the loop, but one stronger. If it were
    // accepted, the window's largest value would be -50 and not the -51 expected below.
    feed(tests::hex("01"), -50, named);                         // data under 2 bytes
    feed(company, -50, nullptr);                                // no name
    feed(company, -50, sm);                                     // "SM" in the MAC
    feed(company, -50, shortName);                              // the whole name is the MAC
    feed(company, -51, named);
  }
  EXPECT_EQ(m->getRSSI("00:11:22:33:44:55"), -50);
  EXPECT_EQ(m->getRSSI("AA:BB:CC:SM:00:01"), 127);
  EXPECT_EQ(m->getRSSI("Dongle7"), -50);
  EXPECT_EQ(m->getRSSI("00:AA:BB:CC:DD:02"), -51);
  EXPECT_EQ(m->getRSSI("00:11:22:33:44"), 127);
  // Without a delegate nothing is taken.
  m->setDelegate(nullptr);
  for (int i = 0; i < 3; ++i) feedMAC("00 11 22 33 44 66", -40);
  EXPECT_EQ(m->getRSSI("00:11:22:33:44:66"), 127);
}

TEST_F(Proximity, StartScanWithThreeMakesWindowsOfThreeAndZeroChangesNothing) {
  auto d = std::make_shared<RecordingDelegate>(true, false);
  m->setDelegate(d);
  EXPECT_FALSE(m->startScan(0));
  EXPECT_EQ(m->samplingNumber(), 7U);
  ASSERT_TRUE(m->startScan(3));
  EXPECT_EQ(m->samplingNumber(), 3U);
  feedMAC("00 11 22 AA 03 01", -70);
  feedMAC("00 11 22 AA 03 01", -60);
  // 0 means that a record exists but its window is not full; 127, as in the last check, means that
  // there is no record.
  EXPECT_EQ(m->getRSSI("00:11:22:AA:03:01"), 0) << "heard fewer than N times";
  feedMAC("00 11 22 AA 03 01", -65);
  EXPECT_EQ(d->reportsOf("00:11:22:AA:03:01"), (std::vector<Report>{{"", 0, "00:11:22:AA:03:01", -60}}));
  EXPECT_EQ(m->getRSSI("00:11:22:AA:03:01"), -60);
  EXPECT_EQ(m->getRSSI("00:11:22:AA:03:99"), 127);
}

TEST_F(Proximity, ADongleSilentForFiveSecondsIsReportedOnceAndStartsAgainFromNothing) {
  auto d = std::make_shared<RecordingDelegate>(true, true);
  m->setDelegate(d);
  m->addSettingForVezIderPortName(std::string("BT:Drawer"), std::string("portable"),
                                  std::string("00:11:22:AA:05:01"), -60, std::string("Drawer"));
  ASSERT_TRUE(m->startScan(3));
  for (int i = 0; i < 3; ++i) feedMAC("00 11 22 AA 05 01", -50);
  ASSERT_EQ(d->reportsOf("00:11:22:AA:05:01").size(), 1U);
  EXPECT_EQ(d->reportsOf("00:11:22:AA:05:01")[0].type, 3) << "an RA-VezIder";
  // The limit includes its end: at 4.9 s the dongle still counts as present, at exactly 5 s it is
  // gone.
  clock->advance(4900ms);
  m->eventRepeatTimer();
  EXPECT_TRUE(d->goneOf("00:11:22:AA:05:01").empty());
  clock->advance(100ms);
  m->eventRepeatTimer();
  EXPECT_EQ(d->goneOf("00:11:22:AA:05:01"),
            (std::vector<std::pair<std::string, std::string>>{{"BT:Drawer", "00:11:22:AA:05:01"}}));
  EXPECT_EQ(m->getRSSI("00:11:22:AA:05:01"), 127);
  // The pass that reports a dongle also drops its record, so the next one has nothing to report.
  m->eventRepeatTimer();
  EXPECT_EQ(d->goneOf("00:11:22:AA:05:01").size(), 1U) << "once";
  // Had the old window of three survived, the first of these values would already bring a report.
  for (int i = 0; i < 2; ++i) feedMAC("00 11 22 AA 05 01", -50);
  EXPECT_EQ(d->reportsOf("00:11:22:AA:05:01").size(), 1U) << "a new record waits for N values again";
  feedMAC("00 11 22 AA 05 01", -50);
  EXPECT_EQ(d->reportsOf("00:11:22:AA:05:01").size(), 2U);
}

TEST_F(Proximity, ADelegateWithoutTheStaleCallbackKeepsItsRecords) {
  m->setDelegate(std::make_shared<RecordingDelegate>(true, false));
  ASSERT_TRUE(m->startScan(3));
  for (int i = 0; i < 3; ++i) feedMAC("00 11 22 AA 06 01", -44);
  clock->advance(10s);
  // Ten seconds is past the limit, but with no callback to tell, the pass leaves the record and
  // its last strength in place.
  m->eventRepeatTimer();
  EXPECT_EQ(m->getRSSI("00:11:22:AA:06:01"), -44);
}

TEST_F(Proximity, TheDelegateMayAskForTheSignalFromTheStaleCallback) {
  auto d = std::make_shared<RecordingDelegate>(false, true);
  std::vector<std::int32_t> asked;
  // Calls back into the manager from its own callback, so the stale pass must not hold a lock that
  // these calls need. The expected 127 also shows that the record is gone before the callback
  // runs, while the registered port can still be found.
  d->onUpdate = [&](const std::string&, const std::string& mac) {
    if (mac != "00:11:22:AA:07:01") return;  // records of earlier tests
    asked.push_back(m->getRSSI(mac));
    asked.push_back(m->getPortNameFromMACAddr(mac) ? 1 : 0);
  };
  m->setDelegate(d);
  m->addSettingForPrinterPortName(std::string("TCP:1"), std::nullopt, true, std::string("00:11:22:AA:07:01"),
                                  std::nullopt, std::nullopt);
  // One value is enough, because the stale pass needs a record and not a full window.
  feedMAC("00 11 22 AA 07 01", -44);
  clock->advance(5s);
  m->eventRepeatTimer();
  EXPECT_EQ(asked, (std::vector<std::int32_t>{127, 1}));
}

TEST_F(Proximity, TheTimersRunOnTheStartingThreadsLoopOrTheMainLoopForADispatchWorker) {
  auto d = std::make_shared<RecordingDelegate>(true, true);
  m->setDelegate(d);
  // The checks below count from here, so scans already in the transcript do not matter.
  const auto scans = rig.sim->transcript("scan ").size();
  ASSERT_TRUE(m->startScan(3));
  EXPECT_EQ(rig.sim->transcript("scan ").size(), scans + 1) << "the restart timer fired at once";
  feedMAC("00 11 22 AA 08 01", -44);
  clock->advance(5s);
  // The timer is due after the advance, but it fires when its loop is given a turn.
  platform::RunLoop::current()->runOnce();
  EXPECT_EQ(d->goneOf("00:11:22:AA:08:01").size(), 1U) << "the 5 s timer ran the stale pass";
  // Together with the 5 s above this makes 120 s since the start.
  clock->advance(115s);
  platform::RunLoop::current()->runOnce();
  EXPECT_EQ(rig.sim->transcript("scan ").size(), scans + 2) << "restarted after 120 s";
  m->stopScan();

  // Started from a dispatch worker: the main loop gets the timers.
  ASSERT_TRUE(platform::isMainThread());
  std::promise<bool> started;
  // The main thread blocks on the future, so startScan must return without any help from the main
  // loop. Nobody turns a loop on the worker, which is why the timers have to go to the main one.
  platform::DispatchQueue::global()->async([&] { started.set_value(m->startScan()); });
  ASSERT_TRUE(started.get_future().get());
  feedMAC("00 11 22 AA 08 02", -44);
  clock->advance(5s);
  platform::RunLoop::main()->runOnce();
  EXPECT_EQ(d->goneOf("00:11:22:AA:08:02").size(), 1U);
}

TEST_F(Proximity, ASecondStartOfEitherKindIsRefused) {
  ASSERT_TRUE(m->startScan());
  log.sink().clear();
  EXPECT_FALSE(m->startScan());
  EXPECT_EQ(m->calibrateActionArea("00:11:22:AA:09:01"), 127);
  // Compared letter by letter, so this text has to match the manager's own log line exactly.
  const std::string line = "A duplicate execution reuest with 'startScan' or 'calibrateActionArea' was found.";
  EXPECT_EQ(log.lines(), (std::vector<std::string>{line, line}));
  // Ends the claim that scanning and calibration share; without it the next start would be refused
  // too.
  m->stopScan();
  EXPECT_TRUE(m->startScan());
}

TEST_F(Proximity, WithoutBluetoothLENoScanStarts) {
  const struct {
    platform::CBManagerState state;
    bool capable;
  } cases[] = {{platform::CBManagerState::PoweredOff, false}, {platform::CBManagerState::Unauthorized, false},
               {platform::CBManagerState::Unknown, false},    {platform::CBManagerState::PoweredOn, true}};
  clock->setAutoAdvance(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<long>(c.state));
    rig.sim->setState(c.state);
    // The state reaches the manager's central on its queue.
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    // The limit runs on real time, not on the test clock, so a state that does not arrive ends in
    // a failed check instead of a hang.
    while (m->isLECapableHardware() != c.capable && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::yield();
    }
    log.sink().clear();
    EXPECT_EQ(m->startScan(), c.capable);
    EXPECT_EQ(log.contains("Bluetooth Low Energy is not supported."), !c.capable);
    m->stopScan();
  }
}

// Runs a calibration on its own thread and moves the clock while it polls.
class Calibration : public tests::ProximityFixture {
 protected:
  // Returns once the calibration has raised scanStart, so that samples fed afterwards find it
  // running. No scan may be active beforehand, or the flag would already be up and the wait would
  // prove nothing. The clock must not advance by itself, or the calibration could be over before
  // the flag is seen.
  std::future<std::int32_t> start(const std::string& mac) {
    auto f = std::async(std::launch::async, [this, mac] { return m->calibrateActionArea(mac); });
    // Waits for the calibration to be under way.
    for (;;) {
      {
        std::lock_guard<printer::ProximityLock> g(printer::_lockStartScanFlag);
        if (printer::scanStart) break;
      }
      std::this_thread::yield();
    }
    return f;
  }
  // Time moves on in steps of 500 ms, and just while somebody waits on the clock, so the
  // calibration gets to each of its waits before the next step.
  std::int32_t finish(std::future<std::int32_t>& f) {
    while (f.wait_for(0s) != std::future_status::ready) {
      if (clock->waiters() > 0) clock->advance(500ms);
      std::this_thread::yield();
    }
    return f.get();
  }
};

TEST_F(Calibration, TwentySamplesGiveTheSecondLargestOfTheFifthToFifteenth) {
  m->setDelegate(std::make_shared<RecordingDelegate>(true, true));
  auto f = start("00:11:22:AA:10:01");
  EXPECT_NE(rig.sim->transcript("scan ").back().find("services=all duplicates=1"), std::string::npos)
      << ::testing::PrintToString(rig.sim->transcript("scan "));
  // The fifth to fifteenth samples run from -40 to -90, with -30 as their largest and -31 as the
  // second largest. The four values of -10 before them and the five of -5 after them are stronger,
  // so counting any of those would change the result.
  const std::vector<long> samples = {-10, -10, -10, -10, -40, -35, -50, -30, -45, -33,
                                     -60, -31, -70, -80, -90, -5,  -5,  -5,  -5,  -5};
  for (long s : samples) {
    feedMAC("00 11 22 AA 10 02", -1);  // another dongle: not a sample
    feedMAC("00 11 22 AA 10 01", s);
  }
  EXPECT_EQ(finish(f), -31);
  EXPECT_EQ(m->getRSSI("00:11:22:AA:10:01"), 127) << "calibration samples make no record";
  EXPECT_EQ(m->getRSSI("00:11:22:AA:10:02"), 127);
  EXPECT_TRUE(m->startScan()) << "the calibration stopped its scan";
}

TEST_F(Calibration, ADongleNeverHeardOrNoDelegateGives127AfterSevenSeconds) {
  // This thread itself blocks in the calibration, so the clock has to pass the waits on its own.
  clock->setAutoAdvance(true);
  m->setDelegate(std::make_shared<RecordingDelegate>(true, true));
  const auto t0 = clock->now();
  EXPECT_EQ(m->calibrateActionArea("00:11:22:AA:11:01"), 127);
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(clock->now() - t0), 7000ms);
  // start has to catch the calibration while it runs, so from here finish moves the clock.
  clock->setAutoAdvance(false);
  m->setDelegate(nullptr);
  auto f = start("00:11:22:AA:11:02");
  // As many samples as gave a result in the test before, but without a delegate they are not
  // taken.
  for (int i = 0; i < 20; ++i) feedMAC("00 11 22 AA 11 02", -40);
  EXPECT_EQ(finish(f), 127);
}

// --- The registry ----------------------------------------------------------------

TEST_F(Proximity, TheAddErrorsRaiseTheirReasonsAndStoreNothing) {
  // The one entry whose port and MAC the cases below collide with. The registry takes the MAC as
  // plain text, so AA will do.
  m->addSettingForPrinterPortName(std::string("BT:P"), std::nullopt, false, std::string("AA"), std::nullopt,
                                  std::nullopt);
  // Each case breaks one rule: where the port is taken the MAC is free, and the other way round.
  // That ties a reason and a log line to a single check.
  const struct {
    const char* what;
    std::function<void()> add;
    const char* reason;
    const char* line;
  } cases[] = {
      {"printer without port",
       [&] { m->addSettingForPrinterPortName(std::nullopt, std::nullopt, false, std::string("BB"), 1, std::nullopt); },
       "portName or dongle MAC address is nil.", "portName or MACAddr is nil"},
      {"printer without MAC",
       [&] { m->addSettingForPrinterPortName(std::string("BT:Q"), std::nullopt, false, std::nullopt, 1, std::nullopt); },
       "portName or dongle MAC address is nil.", "portName or MACAddr is nil"},
      {"VezIder without MAC",
       [&] { m->addSettingForVezIderPortName(std::string("BT:Q"), std::nullopt, std::nullopt, 1, std::nullopt); },
       "portName or dongleMACAddr is nil.", "portName or MACAddr is nil."},
      {"port in use",
       [&] { m->addSettingForPrinterPortName(std::string("BT:P"), std::nullopt, false, std::string("CC"), 1, std::nullopt); },
       "The specified portName is already in use.", "portName BT:P is already exists."},
      {"VezIder port in use",
       [&] { m->addSettingForVezIderPortName(std::string("BT:P"), std::nullopt, std::string("CC"), 1, std::nullopt); },
       "The specified portName is already in use.", "portName BT:P is already exists."},
      {"MAC in use",
       [&] { m->addSettingForPrinterPortName(std::string("BT:Q"), std::nullopt, false, std::string("AA"), 1, std::nullopt); },
       "The specified dongle MAC address is already in use.", "Given MAC address is already exist."},
      {"VezIder MAC in use",
       [&] { m->addSettingForVezIderPortName(std::string("BT:Q"), std::nullopt, std::string("AA"), 1, std::nullopt); },
       "The specified dongleMACAddr is already in use.", "Given MAC address is already exist."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log.sink().clear();
    try {
      c.add();
      ADD_FAILURE() << "no exception";
    } catch (const printer::PortException& e) {
      EXPECT_STREQ(e.reason(), c.reason);
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(m->getSettings().size(), 1U);
  }
  // A missing port name and an unregistered one are both ignored, without an exception.
  m->removeSettingWithPortName(std::nullopt);
  m->removeSettingWithPortName(std::string("BT:Nothing"));
  EXPECT_EQ(m->getSettings().size(), 1U);
  m->removeSettingWithPortName(std::string("BT:P"));
  EXPECT_TRUE(m->getSettings().empty());
}

TEST_F(Proximity, TheRegistryGoesToJSONAndBack) {
  m->addSettingForPrinterPortName(std::string("TCP:192.0.2.1"), std::string("escpos"), true,
                                  std::string("00:11:62:AA:BB:01"), -58, std::string("Front"));
  m->addSettingForVezIderPortName(std::string("BT:Drawer"), std::nullopt, std::string("00:11:62:AA:BB:02"),
                                  std::nullopt, std::nullopt);
  const auto before = m->getSettings();
  // A missing nickname is stored as empty text, whereas missing port settings get no key at all.
  EXPECT_EQ(before.at("BT:Drawer").at("Nick Name"), "");
  EXPECT_FALSE(before.at("BT:Drawer").contains("Port Settings"));
  const auto json = m->serializedSettings();
  ASSERT_TRUE(json);
  // An independent reading of the text.
  const auto parsed = nlohmann::json::parse(json->begin(), json->end());
  // Device types are numbers in memory and names in the JSON: 1 becomes Printer and 3 becomes
  // RA-VezIder. The RA-VezIder entry has With Drawer set to true although its call takes no such
  // argument.
  EXPECT_EQ(parsed, nlohmann::json::parse(R"({
    "TCP:192.0.2.1": {"Device Type": "Printer", "With Drawer": true, "Nick Name": "Front",
                      "MAC Address": "00:11:62:AA:BB:01", "Port Settings": "escpos", "Threshold RSSI": -58},
    "BT:Drawer": {"Device Type": "RA-VezIder", "With Drawer": true, "Nick Name": "",
                  "MAC Address": "00:11:62:AA:BB:02"}})"));
  EXPECT_NE(std::string(json->begin(), json->end()).find("\n  "), std::string::npos) << "indented";
  // Empties the registry, so that the entries checked next must come from the JSON.
  m->setSettings({});
  ASSERT_TRUE(m->deserializeSettings(*json));
  EXPECT_EQ(m->getSettings(), before);
  EXPECT_EQ(m->getPortNameFromMACAddr("00:11:62:AA:BB:02"), "BT:Drawer");
  EXPECT_EQ(m->getPortNameFromMACAddr("00:11:62:aa:bb:02"), std::nullopt) << "exact text";

  // An unknown device type loses its key both ways.
  const std::string odd = R"({"BT:X": {"Device Type": "Scale", "MAC Address": "M"}})";
  ASSERT_TRUE(m->deserializeSettings(printer::Bytes(odd.begin(), odd.end())));
  // Reading fills in an empty Nick Name. Writing does not, as the entry below without one shows.
  EXPECT_EQ(m->getSettings().at("BT:X"), nlohmann::json::parse(R"({"MAC Address": "M", "Nick Name": ""})"));
  m->setSettings({{"BT:Y", {{"Device Type", 7}, {"MAC Address", "N"}}}});
  const auto written = m->serializedSettings();
  ASSERT_TRUE(written);
  EXPECT_EQ(nlohmann::json::parse(written->begin(), written->end()),
            nlohmann::json::parse(R"({"BT:Y": {"MAC Address": "N"}})"));
}

TEST_F(Proximity, AMACSharedByTwoEntriesNamesTheFirstPortHoweverTheRegistryCame) {
  // BT:B is listed first, but BT:A comes first in key order and is the one found, after
  // setSettings and after reading JSON alike. Once BT:A is removed the same MAC must lead to BT:B,
  // so removing one entry must not forget the address for the other.
  const printer::RegistrySettings shared = {{"BT:B", {{"MAC Address", "M"}, {"Device Type", 3}}},
                                            {"BT:A", {{"MAC Address", "M"}, {"Nick Name", ""}}}};
  m->setSettings(shared);
  EXPECT_EQ(m->getPortNameFromMACAddr("M"), "BT:A");
  const auto json = m->serializedSettings();
  ASSERT_TRUE(json);
  m->setSettings({});
  EXPECT_EQ(m->getPortNameFromMACAddr("M"), std::nullopt);
  ASSERT_TRUE(m->deserializeSettings(*json));
  EXPECT_EQ(m->getPortNameFromMACAddr("M"), "BT:A");
  m->removeSettingWithPortName(std::string("BT:A"));
  EXPECT_EQ(m->getPortNameFromMACAddr("M"), "BT:B");
}

TEST_F(Proximity, BadJSONLeavesTheRegistryAsItWas) {
  m->addSettingForPrinterPortName(std::string("BT:Keep"), std::nullopt, false, std::string("K"), std::nullopt,
                                  std::string("kept"));
  const auto before = m->getSettings();
  // Reading is all or nothing. A device type has to be text in the JSON, so the in-memory number 1
  // is refused, and so is null. A good beginning does not help either: trailing text or a byte
  // that is not UTF-8 refuses the whole input.
  for (const std::string bad : {"", "{", "[1, 2]", "42", "\"text\"", "{\"BT:A\": 5}", "{\"BT:A\": [1]}",
                                "{\"BT:A\": {\"Device Type\": 1}}", "{\"BT:A\": {\"Device Type\": null}}",
                                "{\"BT:A\": {}} trailing", "\xEF\xBB\xBF{\"a\":\"\xFF\"}"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(m->deserializeSettings(printer::Bytes(bad.begin(), bad.end())));
    EXPECT_EQ(m->getSettings(), before);
  }
  // An empty object is valid and replaces the registry instead of being merged into it.
  EXPECT_TRUE(m->deserializeSettings(printer::Bytes{'{', '}'}));
  EXPECT_TRUE(m->getSettings().empty());
}

// Left to itself, nlohmann::json writes NaN as null and binary data as an object, so neither would
// come back as it was. The manager has to refuse them, and one such value costs the whole text,
// not just its entry.
TEST_F(Proximity, ARegistryJSONCannotCarryGivesNothing) {
  const struct {
    const char* what;
    nlohmann::json value;
  } cases[] = {{"binary data", nlohmann::json::binary({1, 2, 3})},
               {"not a number", std::numeric_limits<double>::quiet_NaN()},
               {"no UTF-8 text", std::string("\xFF\xFE")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m->setSettings({{"BT:Z", {{"MAC Address", "Z"}, {"Extra", c.value}}}});
    log.sink().clear();
    EXPECT_EQ(m->serializedSettings(), std::nullopt);
    ASSERT_EQ(log.lines().size(), 1U);
    EXPECT_NE(log.lines()[0].find("is not JSONSerializable"), std::string::npos);
  }
}

TEST(ProximityNames, MACTextsFromDeviceNames) {
  // The address is made of six pairs from the third to the fourteenth character. A name of 16
  // characters loses its last two, and one of 13 is too short and comes back whole.
  const struct {
    const char* name;
    const char* mac;
  } cases[] = {{"DG0011AABBCCDD", "00:11:AA:BB:CC:DD"},
               {"DG0011AABBCCDDEE", "00:11:AA:BB:CC:DD"},
               {"DG0011AABBCCD", "DG0011AABBCCD"},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(RZRarizUVEDManager::getMACAddressFromName(c.name), c.mac) << c.name;
  auto& rig = tests::ProximityRig::get();
  EXPECT_TRUE(rig.manager->isValidateMACAddr("not a MAC at all"));
}

TEST(ProximitySingleton, OneManagerForTheProcess) {
  auto& rig = tests::ProximityRig::get();
  EXPECT_EQ(RZRarizUVEDManager::sharedManager(), rig.manager);
  // init creates no second manager; the one instance comes from sharedManager.
  EXPECT_EQ(RZRarizUVEDManager::init(), nullptr);
}

// Advertisements of many dongles from four threads while others read the
// signal, change the registry and run the stale pass.
TEST_F(Proximity, ConcurrentAdvertisementsReadsAndRegistryChanges) {
  auto d = std::make_shared<RecordingDelegate>(true, true);
  m->setDelegate(d);
  ASSERT_TRUE(m->startScan(3));
  std::vector<std::thread> threads;
  // Each thread feeds ten dongles of its own, 30 times each, which is ample for windows of three.
  // The threads compete for the manager, not for a single record.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 300; ++i) {
        char mac[32];
        std::snprintf(mac, sizeof mac, "00 11 22 BB %02X %02X", t, i % 10);
        feedMAC(mac, -40 - i % 20);
      }
    });
  }
  threads.emplace_back([this] {
    for (int i = 0; i < 200; ++i) {
      const std::string port = "BT:C" + std::to_string(i % 5);
      try {
        // These are the addresses of thread 0's dongles, so ports are looked up for reports while
        // the registry changes. A port is often still registered from five turns earlier, and the
        // exception for that is expected and ignored.
        m->addSettingForPrinterPortName(port, std::nullopt, false, "00:11:22:BB:00:0" + std::to_string(i % 5),
                                        std::nullopt, std::nullopt);
      } catch (const printer::PortException&) {
      }
      (void)m->getRSSI("00:11:22:BB:01:01");
      (void)m->serializedSettings();
      // The clock stands still in this test, so the pass visits the fresh records without dropping
      // them.
      m->eventRepeatTimer();
      if (i % 7 == 0) m->removeSettingWithPortName(port);
    }
  });
  for (auto& t : threads) t.join();
  // A value below 0 rules out both 127 for no record and 0 for a window that is not full.
  EXPECT_LT(m->getRSSI("00:11:22:BB:03:09"), 0);
  EXPECT_FALSE(d->reportsOf("00:11:22:BB:02:05").empty());
}

}  // namespace
