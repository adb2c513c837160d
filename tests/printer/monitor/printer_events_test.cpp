// The printer task: the statuses it reports, the status word and its
// period, a printer that goes unreachable and comes back, the lock that
// pauses it, and how callbacks reach the delegate.

#include <future>
#include <stdexcept>

#include "monitor_test_support.h"
#include "platform/log.h"
#include "tools/emulator/printer_emulator.h"

namespace monitor_test {
namespace {

using printer::LumbraExtManagerCashDrawerStatus;
using printer::LumbraExtManagerPrinterCoverStatus;
using printer::LumbraExtManagerPrinterPaperStatus;
using printer::LumbraExtManagerPrinterStatus;

// --- Over the emulated LAN printer ---------------------------------------------

struct Change {
  const char* name;
  std::function<void(tools::PrinterModel&)> apply;
  bool drawerActiveHigh;
  Event expected;
  std::function<bool(const LumbraExtManager&)> stored;
};

// The parameter is an index into changes(). It also picks the emulator's address, so no two cases
// share one.
class PrinterChangeTest : public MonitorTest, public ::testing::WithParamInterface<int> {};

// The suite below runs indexes 0 to 5, one for each of the six rows. A new row runs only if that
// range grows with it, and a range larger than the table would read past its end.
const std::vector<Change>& changes() {
  static const std::vector<Change> table = {
      {"offline", [](tools::PrinterModel& p) { p.setOffline(true); }, true, Event::PrinterOffline,
       [](const LumbraExtManager& m) { return m.printerStatus() == LumbraExtManagerPrinterStatus::Offline; }},
      {"cover open", [](tools::PrinterModel& p) { p.setCoverOpen(true); }, true, Event::PrinterCoverOpen,
       [](const LumbraExtManager& m) { return m.printerCoverStatus() == LumbraExtManagerPrinterCoverStatus::Open; }},
      {"near empty", [](tools::PrinterModel& p) { p.setPaperNearEmpty(true); }, true, Event::PrinterPaperNearEmpty,
       [](const LumbraExtManager& m) {
         return m.printerPaperStatus() == LumbraExtManagerPrinterPaperStatus::NearEmpty;
       }},
      {"empty and near empty: empty wins",
       [](tools::PrinterModel& p) {
         // These are two separate changes, so a round may fall between them and report near empty
         // first. The test waits for the empty event alone, so that does not matter.
         p.setPaperNearEmpty(true);
         p.setPaperEmpty(true);
       },
       true, Event::PrinterPaperEmpty,
       [](const LumbraExtManager& m) { return m.printerPaperStatus() == LumbraExtManagerPrinterPaperStatus::Empty; }},
      {"drawer switch high, open when high", [](tools::PrinterModel& p) { p.setCompulsionSwitch(true); }, true,
       Event::CashDrawerOpen,
       [](const LumbraExtManager& m) { return m.cashDrawerStatus() == LumbraExtManagerCashDrawerStatus::Open; }},
      {"drawer switch high, open when low", [](tools::PrinterModel& p) { p.setCompulsionSwitch(true); }, false,
       Event::CashDrawerClose,
       [](const LumbraExtManager& m) { return m.cashDrawerStatus() == LumbraExtManagerCashDrawerStatus::Close; }},
  };
  return table;
}

TEST_P(PrinterChangeTest, IsReportedOnceAndStored) {
  const Change& c = changes()[static_cast<std::size_t>(GetParam())];
  SCOPED_TRACE(c.name);
  tools::EmulatorOptions o;
  // Indexes 0 to 5 give the second number 1 to 6, clear of the 20 used by the first round test
  // below.
  o.address = address(2, 1 + GetParam());
  tools::PrinterEmulator emulator(o);
  ASSERT_TRUE(emulator.start());
  auto m = make(LumbraExtManagerType::PrinterOnly, "TCP:" + o.address);
  // Set before connecting, so that the first round already judges the drawer switch by this
  // polarity. In the last row the switch going high must then count as closing.
  m->setCashDrawerOpenActiveHigh(c.drawerActiveHigh);
  ASSERT_TRUE(m->connect());
  // The word ends a round, so after it the first round's own status events are all in and can be
  // told from the change.
  ASSERT_TRUE(delegate_->waitForCount(Event::StatusUpdate, 1));
  // Waiting for one more than this count keeps an event from the first round from passing as the
  // answer to the change.
  const std::size_t before = delegate_->count(c.expected);
  c.apply(emulator.model());
  ASSERT_TRUE(delegate_->waitForCount(c.expected, before + 1));
  // Checked before disconnect(), which sets the stored statuses back to Invalid.
  EXPECT_TRUE(c.stored(*m));
  EXPECT_TRUE(m->disconnect());
}

INSTANTIATE_TEST_SUITE_P(Changes, PrinterChangeTest, ::testing::Range(0, 6));

TEST_F(MonitorTest, TheFirstRoundReportsEveryStatusThenAWord) {
  tools::EmulatorOptions o;
  o.address = address(2, 20);
  tools::PrinterEmulator emulator(o);
  ASSERT_TRUE(emulator.start());
  auto m = make(LumbraExtManagerType::PrinterOnly, "TCP:" + o.address);
  ASSERT_TRUE(m->connect());
  ASSERT_TRUE(delegate_->waitForCount(Event::StatusUpdate, 1));
  EXPECT_TRUE(m->disconnect());
  // Each status starts out Invalid, so its first reading is a change and gets an event. The word
  // follows once, after all four.
  const std::vector<std::string> expected = {"PrinterOnline", "PrinterPaperReady", "PrinterCoverClose",
                                             "CashDrawerClose", "StatusUpdate"};
  EXPECT_EQ(delegate_->shortEvents(), expected);
  EXPECT_EQ(delegate_->words(), std::vector<std::string>{"00000000"});
  // After disconnect every status is Invalid again.
  EXPECT_EQ(m->printerStatus(), LumbraExtManagerPrinterStatus::Invalid);
  EXPECT_EQ(m->cashDrawerStatus(), LumbraExtManagerCashDrawerStatus::Invalid);
}

// --- Over the accessory printer, whose status the test writes ------------------------

struct WordCase {
  const char* name;
  // The raw status the printer answers with. Fields a case leaves out keep their defaults.
  Flags flags;
  bool drawerActiveHigh;
  const char* word;
};

class StatusWordTest : public MonitorTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(StatusWordTest, SummarisesTheStoredStatuses) {
  const WordCase c = GetParam();
  // Written before the connect, so the first round, and with it the first word, already sees these
  // flags.
  printer_->setStatus(record(c.flags));
  auto m = make(LumbraExtManagerType::PrinterOnly, "USB:Printer");
  m->setCashDrawerOpenActiveHigh(c.drawerActiveHigh);
  ASSERT_TRUE(m->connect());
  ASSERT_TRUE(delegate_->waitForCount(Event::StatusUpdate, 1));
  EXPECT_EQ(delegate_->words().front(), c.word);
  // Eight hex digits and the terminating null. %08x pads with zeros, so a word of 0x4 becomes
  // "00000004".
  char expected[9];
  std::snprintf(expected, sizeof expected, "%08x", m->statusWord());
  // The getter must agree with the word the delegate was sent. It is read while still connected,
  // because disconnecting clears the statuses.
  EXPECT_STREQ(expected, c.word);
  EXPECT_TRUE(m->disconnect());
}

// The word adds up independent bits: 08000000 for offline, 20000000 for an open cover, 04000000
// for an open drawer, 00000004 for paper near empty and 0000000c for none. The last case combines
// three of them: 08000000 + 20000000 + 0000000c = 2800000c. Offline counts at 1 and at 2, but an
// open cover at 2 does not.
INSTANTIATE_TEST_SUITE_P(
    Words, StatusWordTest,
    ::testing::Values(WordCase{"all well", {}, true, "00000000"},
                      WordCase{"offline", {.offline = 1}, true, "08000000"},
                      WordCase{"offline 2 counts", {.offline = 2}, true, "08000000"},
                      WordCase{"cover open", {.coverOpen = 1}, true, "20000000"},
                      WordCase{"cover open 2 does not count", {.coverOpen = 2}, true, "00000000"},
                      WordCase{"near empty inside", {.nearEmptyInner = 1}, true, "00000004"},
                      WordCase{"near empty outside", {.nearEmptyOuter = 1}, true, "00000004"},
                      WordCase{"empty wins over near empty", {.paperEmpty = 1, .nearEmptyInner = 1}, true, "0000000c"},
                      WordCase{"drawer high, open when high", {.compulsionSwitch = 1}, true, "04000000"},
                      WordCase{"drawer low, open when low", {.compulsionSwitch = 0}, false, "04000000"},
                      WordCase{"drawer high, open when low", {.compulsionSwitch = 1}, false, "00000000"},
                      WordCase{"offline, cover open, no paper",
                               {.offline = 1, .coverOpen = 1, .paperEmpty = 1},
                               true,
                               "2800000c"}));

TEST_F(MonitorTest, AnUnreachablePrinterIsImpossibleOnceAndEverythingComesBackAfter) {
  auto m = make(LumbraExtManagerType::PrinterOnly, "USB:Printer");
  ASSERT_TRUE(m->connect());
  ASSERT_TRUE(delegate_->waitForCount(Event::StatusUpdate, 1));
  // Drops the first round's events, so the lists compared below hold only what the lost connection
  // causes.
  delegate_->clear();

  printer_->setConnected(false);
  ASSERT_TRUE(delegate_->waitForCount(Event::StatusUpdate, 1));
  // Four statuses turn Impossible but only the printer's own is announced. The paper, cover and
  // drawer change silently and show up only through their getters.
  EXPECT_EQ(delegate_->shortEvents(), (std::vector<std::string>{"PrinterImpossible", "StatusUpdate"}));
  // The same word as for a printer that answers but says it is offline. Only the event tells the
  // two apart.
  EXPECT_EQ(delegate_->words(), std::vector<std::string>{"08000000"});
  EXPECT_EQ(m->printerPaperStatus(), LumbraExtManagerPrinterPaperStatus::Impossible);
  EXPECT_EQ(m->printerCoverStatus(), LumbraExtManagerPrinterCoverStatus::Impossible);
  EXPECT_EQ(m->cashDrawerStatus(), LumbraExtManagerCashDrawerStatus::Impossible);
  delegate_->clear();

  // Back: each status changes from Impossible, so all are reported again.
  const int reads = printer_->statusReads.load();
  printer_->setConnected(true);
  ASSERT_TRUE(delegate_->waitForCount(Event::StatusUpdate, 1));
  EXPECT_TRUE(m->disconnect());
  // More reads than before the return show that the statuses come from a fresh reading and not
  // from values kept from before the loss.
  EXPECT_GT(printer_->statusReads.load(), reads);
  EXPECT_EQ(delegate_->shortEvents(), (std::vector<std::string>{"PrinterOnline", "PrinterPaperReady",
                                                                "PrinterCoverClose", "CashDrawerClose",
                                                                "StatusUpdate"}));
}

TEST_F(MonitorTest, WithoutChangesTheWordComesEvery300Seconds) {
  // Must come before the monitor is made and connected, so that its waits are on this clock and
  // time moves only when the test advances it.
  auto clock = useTestClock();
  // Before the connect only the main loop waits on the clock.
  ASSERT_TRUE(tests::eventually([&] { return clock->waiters() == 1; }, kBound));
  const int idle = 1;
  auto m = make(LumbraExtManagerType::PrinterOnly, "USB:Printer");
  ASSERT_TRUE(m->connect());
  // Waits until the printer task has read the status n times and waits on
  // the clock again (with the main loop idle beside it).
  auto parkedAfter = [&](int n) {
    // Both conditions are needed. The read count alone could be reached while the round is still
    // running, and advancing the clock then would move time before the task had begun its next
    // wait.
    return tests::eventually([&] { return printer_->statusReads.load() >= n && clock->waiters() >= idle + 1; },
                             kBound);
  };
  // Moves time by d, waits for the n-th read in all, then lets the main thread deliver what the
  // round queued. A failed ASSERT leaves only this lambda, not the test.
  auto roundAfter = [&](platform::Duration d, int n) {
    clock->advance(d);
    ASSERT_TRUE(parkedAfter(n));
    flushMain();
  };
  // The open read the status once; the task starts 0.1 s later.
  ASSERT_TRUE(tests::eventually([&] { return clock->waiters() >= idle + 1; }, kBound));
  // Read 1 was the open's, read 2 is the first round's, and that round sends the first word.
  roundAfter(100ms, 2);
  EXPECT_EQ(delegate_->words().size(), 1U);
  // One jump of 299 s leads to one more read, not to one for each period missed. It is still short
  // of 300 s since the word, so no second word comes.
  roundAfter(299s, 3);
  EXPECT_EQ(delegate_->words().size(), 1U);
  // 299 + 1 = 300 s since the first word, so the second one is due although no status changed.
  roundAfter(1s, 4);
  EXPECT_EQ(delegate_->words().size(), 2U);
  // The period counts from the latest word: another 299 s bring nothing, and the second after that
  // brings the third word.
  roundAfter(299s, 5);
  EXPECT_EQ(delegate_->words().size(), 2U);
  roundAfter(1s, 6);
  EXPECT_EQ(delegate_->words().size(), 3U);
  EXPECT_EQ(delegate_->words().back(), "00000000");
  // The task may be waiting on the test clock, which does not move by itself, so this disconnect
  // is handed the clock as well.
  EXPECT_TRUE(disconnectMovingClock(m, *clock));
}

TEST_F(MonitorTest, WhileTheLockIsHeldNothingIsReadOrReported) {
  // The accessory printer's writes reach its model at once, so every request
  // is counted the moment it is made.
  printer_->model = rawReaderModel();
  auto m = make(LumbraExtManagerType::PrinterAndBarcodeReader, "USB:Printer");
  ASSERT_TRUE(m->connect());
  // Both tasks must have made their first reports before the lock is taken, or those would be
  // missing from the counts below.
  ASSERT_TRUE(delegate_->waitForCount(Event::StatusUpdate, 1));
  ASSERT_TRUE(delegate_->waitForCount(Event::BarcodeReaderConnect, 1));

  // Blocks until a round in progress lets go of the lock. From here on the monitor's own tasks
  // cannot start another.
  m->lock().lock();
  // Whatever round was under way has ended now; its callbacks are out.
  flushMain();
  const std::size_t got = delegate_->all().size();
  const int reads = printer_->statusReads.load();
  const std::size_t requests = printer_->model->readerStatusRequests();
  // A cover change and a scan are left waiting, so any round that did run would show up in the
  // counts.
  printer_->setStatus(record({.coverOpen = 1}));
  printer_->model->scanBarcode({0x31, 0x32});
  // Rounds on other threads skip while the test holds the lock.
  std::async(std::launch::async, [m] {
    // The rounds must return without waiting for the lock. One that blocked would keep get() from
    // returning, while the test, waiting in get(), could never unlock.
    for (int i = 0; i < 3; ++i) {
      m->watchPrinterRound();
      m->watchBarcodeReaderRound();
    }
  }).get();
  flushMain();
  EXPECT_EQ(delegate_->all().size(), got);
  EXPECT_EQ(printer_->statusReads.load(), reads);
  EXPECT_EQ(printer_->model->readerStatusRequests(), requests);
  // The holder itself may run a round: the lock is recursive.
  m->watchPrinterRound();
  // Exactly one more: this thread's round ran, and the printer task still skips because the lock
  // is held.
  EXPECT_EQ(printer_->statusReads.load(), reads + 1);
  m->lock().unlock();

  // The tasks' next rounds report the scan.
  ASSERT_TRUE(delegate_->waitForCount(Event::PrinterCoverOpen, 1));
  ASSERT_TRUE(delegate_->waitForCount(Event::BarcodeDataReceive, 1));
  EXPECT_TRUE(m->disconnect());
  EXPECT_EQ(delegate_->of(Event::BarcodeDataReceive).front().data, (Bytes{0x31, 0x32}));
}

// --- Delivery ---------------------------------------------------------------------

struct DeliveryCase {
  const char* name;
  // The callbacks the delegate says it answers. Events and forms outside this set are not sent to
  // it.
  LumbraExtManagerCallbacks answers;
  std::vector<Form> forms;  // what arrives for one event, in order
};

class DeliveryTest : public MonitorTest, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(DeliveryTest, SendsTheAnsweredFormsOnTheMainThreadShortFirst) {
  const DeliveryCase c = GetParam();
  // The monitor does not keep its delegate alive, so d has to stay in scope for the whole test.
  auto d = std::make_shared<RecordingDelegate>(c.answers);
  auto m = LumbraExtManager::initWithType(LumbraExtManagerType::PrinterOnly, "USB:Printer", "", 10000);
  m->setDelegate(d);
  ASSERT_TRUE(m->connect());
  // The word is the round's last callback: once it is here, all are.
  ASSERT_TRUE(d->waitFor([&](const RecordingDelegate& r) {
    // One event arrives once per answered form, so the wait is for one word callback with a single
    // form and for two with both.
    return r.count(Event::StatusUpdate, Form::Short) + r.count(Event::StatusUpdate, Form::Long) >= c.forms.size();
  }));
  EXPECT_TRUE(m->disconnect());
  flushMain();
  std::vector<Form> online;
  for (const Received& r : d->all()) {
    EXPECT_TRUE(r.onMain);
    // Only the long form carries the manager, and it must be this very monitor.
    if (r.form == Form::Long) {
      EXPECT_EQ(r.manager, m.get());
    }
    if (r.event == Event::PrinterOnline) online.push_back(r.form);
  }
  EXPECT_EQ(online, c.forms);
  // Looks at the form that arrives last, Long when both are answered. Exactly one word shows that
  // no second one was sent.
  const auto words = d->of(Event::StatusUpdate, c.forms.back());
  ASSERT_EQ(words.size(), 1U);
  EXPECT_EQ(words.front().text, "00000000");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DeliveryTest,
    ::testing::Values(
        DeliveryCase{"short only",
                     LumbraExtManagerCallbacks::shortForms({Event::PrinterOnline, Event::StatusUpdate}),
                     {Form::Short}},
        DeliveryCase{"long only", LumbraExtManagerCallbacks::longForms({Event::PrinterOnline, Event::StatusUpdate}),
                     {Form::Long}},
        DeliveryCase{"both", LumbraExtManagerCallbacks::all(), {Form::Short, Form::Long}}));

// Counts what it gets in a counter that outlives it.
class CountingDelegate final : public printer::LumbraExtManagerDelegate {
 public:
  // The counter is shared, so the test can still read it after the delegate is destroyed.
  explicit CountingDelegate(std::shared_ptr<std::atomic<int>> calls) : calls_(std::move(calls)) {}
  LumbraExtManagerCallbacks answeredCallbacks() const override { return LumbraExtManagerCallbacks::all(); }
  void didPrinterOnline() override { ++*calls_; }
  void didPrinterOnline(LumbraExtManager&) override { ++*calls_; }
  void didStatusUpdate(const std::string&) override { ++*calls_; }
  void didStatusUpdate(LumbraExtManager&, const std::string&) override { ++*calls_; }

 private:
  std::shared_ptr<std::atomic<int>> calls_;
};

TEST_F(MonitorTest, ADelegateGoneBeforeDeliveryGetsNothing) {
  auto calls = std::make_shared<std::atomic<int>>(0);
  auto d = std::make_shared<CountingDelegate>(calls);
  auto m = LumbraExtManager::initWithType(LumbraExtManagerType::PrinterOnly, "USB:Printer", "", 10000);
  m->setDelegate(d);
  // The main thread is held while the first round queues its callbacks.
  Gate mainHeld;
  mainHeld.shut();
  platform::DispatchQueue::main()->async([&] { mainHeld.pass(); });
  // The main thread must already be stopped at the gate before the connect, or the first callbacks
  // could be delivered while the delegate is still alive.
  ASSERT_TRUE(mainHeld.waitHolding());
  ASSERT_TRUE(m->connect());
  // The open makes the first read, so a second one means the first round has started.
  ASSERT_TRUE(tests::eventually([&] { return printer_->statusReads.load() >= 2; }, kBound));
  // The round holds the monitor's lock to its end, and while it queues a
  // callback it holds the delegate: once the test has the lock, the round's
  // callbacks are queued and nothing but the test holds the delegate.
  m->lock().lock();
  const std::weak_ptr<CountingDelegate> watched = d;
  d.reset();
  // Expired although callbacks are still queued: neither the monitor nor the queue owns the
  // delegate.
  EXPECT_TRUE(watched.expired());
  mainHeld.open();
  // The callbacks now run and find no delegate. That this returns while the test holds the lock
  // shows that delivery does not need it.
  flushMain();
  m->lock().unlock();
  EXPECT_TRUE(m->disconnect());
  flushMain();
  EXPECT_EQ(calls->load(), 0);
}

// Holds the main thread at a gate from construction until open().
class HeldMain {
 public:
  // Returns only once the main thread is stopped at the gate, so whatever is queued afterwards
  // stays queued. EXPECT is used because an ASSERT cannot return from a constructor.
  HeldMain() {
    gate_.shut();
    platform::DispatchQueue::main()->async([this] { gate_.pass(); });
    EXPECT_TRUE(gate_.waitHolding());
  }
  // Lets the main thread go at the end of the scope, so a test can use a block in place of calling
  // open().
  ~HeldMain() { open(); }
  void open() { gate_.open(); }

 private:
  Gate gate_;
};

TEST_F(MonitorTest, QueuedCallbacksKeepTheMonitorUntilTheyHaveRunInTheOrderFound) {
  auto m = make(LumbraExtManagerType::PrinterOnly, "USB:Printer");
  const std::weak_ptr<LumbraExtManager> weak = m;
  HeldMain held;
  m->deliver(Event::PrinterOnline);
  m->deliver(Event::StatusUpdate, std::string("00000000"));
  m->deliver(Event::PrinterCoverOpen);
  m->deliver(Event::BarcodeDataReceive, Bytes{0x41, 0x42});
  m->deliver(Event::CashDrawerClose);
  // Drops the test's only owning reference. The queued callbacks hold the monitor from here on,
  // and it is destroyed once they have run.
  m.reset();
  EXPECT_FALSE(weak.expired());
  held.open();
  flushMain();
  EXPECT_TRUE(weak.expired());
  const std::vector<Received> got = delegate_->all();
  const Event order[] = {Event::PrinterOnline, Event::StatusUpdate, Event::PrinterCoverOpen,
                         Event::BarcodeDataReceive, Event::CashDrawerClose};
  // Five events in two forms each make ten entries. Entry i belongs to event i / 2 and is the
  // short form when i is even.
  ASSERT_EQ(got.size(), 2 * std::size(order));
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].event, order[i / 2]) << i;
    EXPECT_EQ(got[i].form, i % 2 == 0 ? Form::Short : Form::Long) << i;
    EXPECT_TRUE(got[i].onMain) << i;
  }
  EXPECT_EQ(got[2].text, "00000000");
  // Entry 7 is the long form of event 3, the barcode data. Entry 2 above is the short form of
  // event 1, the word.
  EXPECT_EQ(got[7].data, (Bytes{0x41, 0x42}));
}

// Answers the printer going online by throwing.
class ThrowingDelegate final : public printer::LumbraExtManagerDelegate {
 public:
  LumbraExtManagerCallbacks answeredCallbacks() const override { return LumbraExtManagerCallbacks::all(); }
  void didPrinterOnline() override { throw std::runtime_error("the page went away"); }
  void didPrinterOnline(LumbraExtManager&) override { throw std::runtime_error("the page went away"); }
  // Only the short form is overridden, so one offline event adds 1 even though both forms are
  // answered.
  void didPrinterOffline() override { ++calls; }
  std::atomic<int> calls{0};
};

TEST_F(MonitorTest, ACallbackThatThrowsIsLoggedAndTheOthersStillComeAndLetTheMonitorGo) {
  platform::ScopedLogCapture log;
  auto d = std::make_shared<ThrowingDelegate>();
  auto m = LumbraExtManager::initWithType(LumbraExtManagerType::PrinterOnly, "USB:Printer", "", 10000);
  m->setDelegate(d);
  const std::weak_ptr<LumbraExtManager> weak = m;
  {
    // Both events are queued and the monitor's last outside reference is dropped while nothing can
    // run. The end of the block releases them.
    HeldMain held;
    m->deliver(Event::PrinterOffline);
    m->deliver(Event::PrinterOnline);
    m.reset();
  }
  flushMain();
  EXPECT_EQ(d->calls.load(), 1);
  // The throwing callback must give up its hold on the monitor too, or the monitor would live on.
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(log.contains("the page went away"));
}

TEST_F(MonitorTest, ACallbackGoesToTheDelegateSetWhenItRuns) {
  auto first = std::make_shared<RecordingDelegate>();
  auto second = std::make_shared<RecordingDelegate>();
  auto m = LumbraExtManager::initWithType(LumbraExtManagerType::PrinterOnly, "USB:Printer", "", 10000);
  m->setDelegate(first);
  m->deliver(Event::PrinterOnline);
  flushMain();
  {
    // Queued while the first answers; the second is set before it runs.
    HeldMain held;
    m->deliver(Event::PrinterOffline);
    // The offline event was queued under the first delegate but has to reach the second, so the
    // delegate is looked up at delivery and not when queuing.
    m->setDelegate(second);
  }
  flushMain();
  m->setDelegate(first);
  // Setting the same delegate twice must not double its callbacks: the cover event is expected
  // once.
  m->setDelegate(first);
  m->deliver(Event::PrinterCoverOpen);
  flushMain();
  m->setDelegate(std::weak_ptr<printer::LumbraExtManagerDelegate>());
  EXPECT_EQ(m->delegate(), nullptr);
  m->deliver(Event::CashDrawerOpen);
  flushMain();
  // The drawer event sent while no delegate was set is in neither list: it was dropped, not kept
  // for later.
  EXPECT_EQ(first->shortEvents(), (std::vector<std::string>{"PrinterOnline", "PrinterCoverOpen"}));
  EXPECT_EQ(second->shortEvents(), (std::vector<std::string>{"PrinterOffline"}));
}

}  // namespace
}  // namespace monitor_test
