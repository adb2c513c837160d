// The printing plugin's connection actions and device events: connect and
// disconnect of its device monitor (on the printer emulator over loopback,
// or an accessory printer the test writes), the one-off status check on
// scripted ports and the emulator, the printer search with scripted
// searches, and the events the monitor's callbacks become.

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/vuva_prnt.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/thread.h"
#include "tests/bridge/plugin_harness.h"
#include "tests/printer/monitor/monitor_test_support.h"
#include "tools/emulator/printer_emulator.h"

namespace {

using namespace std::chrono_literals;
using bridge::Json;
using bridge::VuvaPRNT;
using printer::LumbraExtManagerCallbackForm;
using printer::LumbraExtManagerEvent;
using printer::LumbraExtManagerType;
using shell::CommandStatus;
using tests::SentResult;

// 127.26.<group>.<host>: each test its own.
std::string address(int group, int host) { return "127.26." + std::to_string(group) + "." + std::to_string(host); }

// Real-time bound only so that a broken plugin fails instead of hanging.
constexpr auto kBound = std::chrono::seconds(30);

// A context whose background runner is the global queue, as the shell's is;
// it keeps every result sent and lets the test wait for them.
class LiveContext final : public shell::ShellContext {
 public:
  // Results come from the queue's threads while the test thread reads, so the list is touched only
  // under the mutex. The 0 stands where a queued context stores its probe reading; nothing is
  // probed here.
  void sendPluginResult(const shell::PluginResult& result, const std::string& callbackId) override {
    std::lock_guard guard(mutex_);
    results_.push_back({callbackId, result.status(), result.message(), result.keepCallback(), 0});
    changed_.notify_all();
  }
  // The work runs on real threads beside the test, so an action may still be under way when
  // execute returns. Tests therefore wait for a result before they look at it.
  void runInBackground(std::function<void()> work) override {
    platform::DispatchQueue::global()->async(std::move(work));
  }

  // Gives back a copy in order of arrival, so a test can go through it while further results come
  // in. A later call may return more.
  std::vector<SentResult> to(const std::string& callbackId) const {
    std::lock_guard guard(mutex_);
    std::vector<SentResult> out;
    for (const auto& r : results_) {
      if (r.callbackId == callbackId) out.push_back(r);
    }
    return out;
  }
  // Waits until pred holds of the results sent to the callback id.
  bool waitFor(const std::string& callbackId, const std::function<bool(const std::vector<SentResult>&)>& pred) const {
    std::unique_lock lock(mutex_);
    // The results are filtered afresh at each wakeup, so pred sees everything sent so far, in
    // order. It runs with mutex_ held and must not call back into this context, because the mutex
    // is not recursive. The return is false if kBound passes first.
    return changed_.wait_for(lock, kBound, [&] {
      std::vector<SentResult> out;
      for (const auto& r : results_) {
        if (r.callbackId == callbackId) out.push_back(r);
      }
      return pred(out);
    });
  }
  // True at n or more results. A test that needs an exact number has to compare the size itself
  // afterwards.
  bool waitForCount(const std::string& callbackId, std::size_t n) const {
    return waitFor(callbackId, [n](const auto& results) { return results.size() >= n; });
  }
  // Waits until the callback id got the event.
  bool waitForEvent(const std::string& callbackId, const std::string& dataType) const {
    return waitFor(callbackId, [&](const auto& results) {
      for (const auto& r : results) {
        // The is_object check has to come first: the answer to a connect is plain text, and
        // value() throws on anything but an object.
        if (r.message.is_object() && r.message.value("dataType", "") == dataType) return true;
      }
      return false;
    });
  }

 private:
  // Mutable, because the const lookups and waits lock it too.
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<SentResult> results_;
};

// The event names of the results, in order (the connect answer and others
// that are no event left out).
std::vector<std::string> eventsOf(const std::vector<SentResult>& results) {
  std::vector<std::string> out;
  for (const auto& r : results) {
    // Asks for the key before reading it, since operator[] on a const object requires the key to
    // exist.
    if (r.message.is_object() && r.message.contains("dataType")) out.push_back(r.message["dataType"]);
  }
  return out;
}

// A plugin on a live context, with the main loop on a thread of its own (the
// monitor calls its delegate there) and the accessory printer of the monitor
// tests behind "BT:" and "USB:" names.
class Connection : public ::testing::Test {
 protected:
  Connection() : factories_(monitor_test::accessoryFactories(printer_)) {
    plugin_->setCommandDelegate(context_);
    // The channel is static and so shared by all plugins in the process. Emptying it keeps the
    // callback id of an earlier test from receiving events in this one.
    VuvaPRNT::setEventCallbackId("");
  }
  ~Connection() override {
    // The manager is null in tests that never made a monitor. Disconnecting here, in the
    // destructor body, stops the monitor while the context and the accessory printer are still
    // alive, since members are destroyed only afterwards.
    if (auto manager = plugin_->printerManager()) manager->disconnect();
    // The callbacks still queued for the main thread run before it goes.
    mainLoop_.runAndWait([] {});
  }

  // Calls an action as the shell does and waits for its first answer.
  SentResult call(const std::string& action, Json arguments, const std::string& callbackId) {
    // Each call needs a callback id not used before in the test: the wait counts every result the
    // id ever got, so with a reused id it would return at once with the old answer. The checks are
    // EXPECT because the function returns a value, hence the default result when nothing arrived.
    EXPECT_TRUE(plugin_->execute(action, tests::pageCall(action, std::move(arguments), callbackId)));
    EXPECT_TRUE(context_->waitForCount(callbackId, 1)) << action;
    const auto results = context_->to(callbackId);
    return results.empty() ? SentResult{} : results.front();
  }

  // The order of these members matters. The main loop is declared first and so destroyed last,
  // after the plugin and its monitor, which call back on it. printer_ must come before factories_,
  // whose initializer uses it.
  platform::MainLoopThread mainLoop_;
  std::shared_ptr<monitor_test::AccessoryPrinter> printer_ = std::make_shared<monitor_test::AccessoryPrinter>();
  printer::ScopedTransportFactories factories_;
  std::shared_ptr<LiveContext> context_ = std::make_shared<LiveContext>();
  std::shared_ptr<VuvaPRNT> plugin_ = std::make_shared<VuvaPRNT>();
};

// The first round of a printer-only monitor whose printer is well.
const std::vector<std::string> kFirstRound = {"printerOnline", "printerPaperReady", "printerCoverClose",
                                              "cashDrawerClose"};

// Four is the size of kFirstRound. Only messages with a dataType are counted, so the text that
// answers the connect does not make up one of the four.
bool waitForFirstRound(const LiveContext& context, const std::string& callbackId) {
  return context.waitFor(callbackId, [](const auto& results) { return eventsOf(results).size() >= 4; });
}

// --- Events ------------------------------------------------------------------

TEST_F(Connection, EachCallbackSendsItsEventInOrderKeepingTheCallback) {
  struct Case {
    // A pointer to the member function, so that one loop can call thirteen callbacks of the same
    // signature. The fourteenth takes bytes and is called apart.
    void (VuvaPRNT::*callback)();
    const char* dataType;
  };
  const Case cases[] = {
      {&VuvaPRNT::didPrinterCoverOpen, "printerCoverOpen"},
      {&VuvaPRNT::didPrinterCoverClose, "printerCoverClose"},
      {&VuvaPRNT::didPrinterImpossible, "printerImpossible"},
      {&VuvaPRNT::didPrinterOnline, "printerOnline"},
      {&VuvaPRNT::didPrinterOffline, "printerOffline"},
      {&VuvaPRNT::didPrinterPaperEmpty, "printerPaperEmpty"},
      {&VuvaPRNT::didPrinterPaperNearEmpty, "printerPaperNearEmpty"},
      {&VuvaPRNT::didPrinterPaperReady, "printerPaperReady"},
      {&VuvaPRNT::didCashDrawerOpen, "cashDrawerOpen"},
      {&VuvaPRNT::didCashDrawerClose, "cashDrawerClose"},
      {&VuvaPRNT::didBarcodeReaderImpossible, "barcodeReaderImpossible"},
      {&VuvaPRNT::didBarcodeReaderConnect, "barcodeReaderConnect"},
      {&VuvaPRNT::didBarcodeReaderDisconnect, "barcodeReaderDisconnect"},
  };
  VuvaPRNT::setEventCallbackId("events.1");
  // Called on the main thread, as the monitor does; each returns at once.
  mainLoop_.runAndWait([&] {
    // shared_ptr has no ->* operator, so the call goes through the raw pointer.
    for (const auto& c : cases) (plugin_.get()->*c.callback)();
    plugin_->didBarcodeDataReceive(printer::Bytes{'4', '2'});
  });
  // The 1 added is the barcode event: 13 cases and the scan make 14 results. The wait accepts more
  // than that, so the exact size is asserted next, which catches an event sent twice.
  ASSERT_TRUE(context_->waitForCount("events.1", std::size(cases) + 1));
  const auto results = context_->to("events.1");
  ASSERT_EQ(results.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].status, CommandStatus::OK);
    EXPECT_TRUE(results[i].keepCallback);
    if (i < std::size(cases)) {
      // An event without data carries the dataType key alone. Whole objects are compared, so an
      // additional key such as a null data would fail.
      EXPECT_EQ(results[i].message, Json({{"dataType", cases[i].dataType}}));
    } else {
      // The bytes '4' and '2' are 0x34 and 0x32, and they reach the page as the text "42", not as
      // a list of numbers.
      EXPECT_EQ(results[i].message, Json({{"dataType", "barcodeDataReceive"}, {"data", "42"}}));
    }
  }
}

TEST(ConnectionCallbacks, ThePluginAnswersTheFourteenShortFormsAlone) {
  // The events for which the plugin has no callback. The loop expects the short form for every
  // event not listed here, so an event added to the enumeration fails the test until it is either
  // answered or added to this list.
  const LumbraExtManagerEvent unanswered[] = {
      LumbraExtManagerEvent::AccessoryConnectSuccess, LumbraExtManagerEvent::AccessoryConnectFailure,
      LumbraExtManagerEvent::AccessoryDisconnect, LumbraExtManagerEvent::StatusUpdate};
  const auto answered = std::make_shared<VuvaPRNT>()->answeredCallbacks();
  for (std::size_t i = 0; i < printer::kLumbraExtManagerEventCount; ++i) {
    const auto event = static_cast<LumbraExtManagerEvent>(i);
    const bool expected = std::find(std::begin(unanswered), std::end(unanswered), event) == std::end(unanswered);
    EXPECT_EQ(answered.contains(event, LumbraExtManagerCallbackForm::Short), expected) << i;
    // The long form must be absent for every event, including the four above.
    EXPECT_FALSE(answered.contains(event, LumbraExtManagerCallbackForm::Long)) << i;
  }
}

TEST_F(Connection, BarcodeDataKeepsThePrintableBytesInOrder) {
  struct Case {
    printer::Bytes bytes;
    std::string text;
  };
  // The bytes kept are 0x20 to 0x7F. In the fourth case 7F, 20 and 7E stay while 80, FF, C3 and A9
  // go, although C3 A9 would be a valid UTF-8 character. A zero byte is dropped from the middle
  // without ending the text: 30 00 31 gives "01".
  const Case cases[] = {
      {{0x41, 0x42, 0x0D, 0x0A}, "AB"},
      {{0x01, 0x0D, 0x0A, 0x1F}, ""},
      {{}, ""},
      {{0x7F, 0x20, 0x80, 0xFF, 0xC3, 0xA9, 0x7E}, "\x7F ~"},
      {{0x30, 0x00, 0x31}, "01"},
  };
  VuvaPRNT::setEventCallbackId("events.2");
  for (const auto& c : cases) plugin_->didBarcodeDataReceive(c.bytes);
  // Scans with nothing printable count as well: they send an event with empty data, so there is
  // one result for each case.
  ASSERT_TRUE(context_->waitForCount("events.2", std::size(cases)));
  const auto results = context_->to("events.2");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(results[i].message, Json({{"dataType", "barcodeDataReceive"}, {"data", cases[i].text}})) << i;
    // The message goes to the page as strict JSON.
    EXPECT_NO_THROW((void)results[i].message.dump()) << i;
  }
}

TEST_F(Connection, NothingIsSentWhileTheChannelIsEmpty) {
  // These two are dropped and not stored: setting a channel afterwards does not deliver them. The
  // third event, sent once there is a channel, gives the test something to wait for before it
  // checks that the others went nowhere.
  plugin_->sendData("printerOnline", std::nullopt);
  plugin_->sendData("barcodeDataReceive", std::string("A"));
  VuvaPRNT::setEventCallbackId("events.3");
  plugin_->sendData("printerOffline", std::nullopt);
  ASSERT_TRUE(context_->waitForCount("events.3", 1));
  EXPECT_EQ(eventsOf(context_->to("")), std::vector<std::string>{});
  EXPECT_EQ(eventsOf(context_->to("events.3")), std::vector<std::string>{"printerOffline"});
}

// --- connect and disconnect --------------------------------------------------

TEST_F(Connection, AConnectWithoutArgumentsBeforeAnyMonitorFailsAndTakesTheChannel) {
  // With no port name and no monitor made earlier there is nothing to start. The callback is kept
  // even though the answer is an error, because the failed connect has already become the event
  // channel.
  const auto reply = call("connect", Json::array(), "connect.1");
  EXPECT_EQ(reply.status, CommandStatus::Error);
  EXPECT_EQ(reply.message, "Printer not connected");
  EXPECT_TRUE(reply.keepCallback);
  EXPECT_EQ(VuvaPRNT::eventCallbackId(), "connect.1");
  EXPECT_EQ(plugin_->printerManager(), nullptr);

  // Without a monitor a disconnect still succeeds. Its answer ends its own callback and leaves the
  // event channel with the connect.
  const auto disconnected = call("disconnect", Json::array(), "disconnect.1");
  EXPECT_EQ(disconnected.status, CommandStatus::OK);
  EXPECT_EQ(disconnected.message, "Printer Disconnected!");
  EXPECT_FALSE(disconnected.keepCallback);
  EXPECT_EQ(VuvaPRNT::eventCallbackId(), "connect.1");
}

TEST_F(Connection, TheMonitorIsMadeFromTheArgumentsAndOnlyJsonTrueOrOneAsksForTheReader) {
  struct Case {
    Json emulation;
    Json flag;
    LumbraExtManagerType type;
    const char* settings;
  };
  // The flag is judged by JSON type and value: true, 1 and 1.0 ask for the reader, while the texts
  // "true" and "1", the number 2, false and null do not. The emulation column shows that a null
  // gives empty settings, just as "VuvaLine" and "VuvaGraphic" do.
  const Case cases[] = {
      {"VuvaLine", true, LumbraExtManagerType::PrinterAndBarcodeReader, ""},
      {"VuvaLine", 1, LumbraExtManagerType::PrinterAndBarcodeReader, ""},
      {"EscPos", 1.0, LumbraExtManagerType::PrinterAndBarcodeReader, "escpos"},
      {"VuvaLine", "true", LumbraExtManagerType::PrinterOnly, ""},
      {"VuvaLine", "1", LumbraExtManagerType::PrinterOnly, ""},
      {nullptr, 2, LumbraExtManagerType::PrinterOnly, ""},
      {"EscPos", false, LumbraExtManagerType::PrinterOnly, "escpos"},
      {"VuvaGraphic", nullptr, LumbraExtManagerType::PrinterOnly, ""},
  };
  // Nothing listens there: each monitor is made and waits.
  const std::string vacant = "TCP:" + address(1, 1);
  // Numbers the callback ids, so that each call waits for its own answer and not for that of the
  // case before.
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "connect.flag." + std::to_string(++n);
    const auto reply = call("connect", Json::array({vacant, c.emulation, c.flag}), id);
    // The connect fails, yet the manager is there afterwards with the type and settings of this
    // case. A failed first attempt does not discard the monitor.
    EXPECT_EQ(reply.message, "Printer not connected") << c.flag.dump();
    const auto manager = plugin_->printerManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->type(), c.type) << c.flag.dump();
    EXPECT_EQ(manager->portName(), std::optional<std::string>(vacant));
    EXPECT_EQ(manager->portSettings(), std::optional<std::string>(c.settings)) << c.emulation.dump();
    EXPECT_EQ(manager->ioTimeoutMillis(), 10000U);
  }
}

TEST_F(Connection, TheAnswerComesFirstAndTheFirstRoundFollowsOnTheSameCallback) {
  tools::EmulatorOptions o;
  o.address = address(2, 1);
  tools::PrinterEmulator emulator(o);
  ASSERT_TRUE(emulator.start());
  // Attached before the connect, so that the monitor already finds a reader when it starts.
  emulator.model().attachBarcodeReader();

  const auto reply = call("connect", Json::array({"TCP:" + o.address, "VuvaLine", true}), "connect.2");
  EXPECT_EQ(reply.status, CommandStatus::OK);
  EXPECT_EQ(reply.message, "Printer Connected");
  EXPECT_TRUE(reply.keepCallback);
  ASSERT_TRUE(context_->waitForEvent("connect.2", "barcodeReaderConnect"));
  ASSERT_TRUE(waitForFirstRound(*context_, "connect.2"));
  // One open command in all: the reader is opened once and not again with each round of polling.
  EXPECT_EQ(emulator.model().readerOpenCommands(), 1U);

  // The reader ends its scan with CR and LF, as the bytes here do. Both are control characters and
  // are dropped, so the page gets "AB".
  emulator.model().scanBarcode({'A', 'B', '\r', '\n'});
  ASSERT_TRUE(context_->waitForEvent("connect.2", "barcodeDataReceive"));
  const auto results = context_->to("connect.2");
  // The answer has to be the very first result, ahead of any event, although both use the same
  // callback id.
  EXPECT_EQ(results.front().message, "Printer Connected");
  const auto events = eventsOf(results);
  // The printer's round in its order; the reader's task runs beside it.
  std::vector<std::string> printerEvents;
  for (const auto& e : events) {
    // rfind(prefix, 0) == 0 tests whether the name starts with the prefix. Reader events are
    // filtered out because they may fall anywhere between those of the printer, so only the
    // printer's and the drawer's order can be compared.
    if (e.rfind("printer", 0) == 0 || e.rfind("cashDrawer", 0) == 0) printerEvents.push_back(e);
  }
  EXPECT_EQ(printerEvents, kFirstRound);
  for (const auto& r : results) {
    if (r.message.is_object() && r.message["dataType"] == "barcodeDataReceive") {
      EXPECT_EQ(r.message["data"], "AB");
    }
  }
  for (const auto& r : results) EXPECT_TRUE(r.keepCallback);
}

TEST_F(Connection, EventsThatComeWhileAConnectIsUnderWayFollowItsAnswer) {
  VuvaPRNT::setEventCallbackId("events.old");
  // The open is held, so the connect stays under way.
  printer_->openGate.shut();
  // Uses execute and not call, which would wait for an answer that cannot come while the gate is
  // shut.
  ASSERT_TRUE(plugin_->execute("connect", tests::pageCall("connect", Json::array({"BT:Printer"}), "connect.3")));
  // Without this wait the event below could be sent before the connect has taken the channel, and
  // would then go to "events.old".
  ASSERT_TRUE(printer_->openGate.waitHolding());
  plugin_->sendData("printerOffline", std::nullopt);
  printer_->openGate.open();

  ASSERT_TRUE(context_->waitFor("connect.3", [](const auto& r) { return r.size() >= 2; }));
  const auto results = context_->to("connect.3");
  EXPECT_EQ(results[0].message, "Printer Connected");
  // The event was sent before the connect had its answer, yet it arrives second. It is held back,
  // then delivered on the new channel ahead of the monitor's own first round, and the old channel
  // gets nothing.
  EXPECT_EQ(results[1].message, Json({{"dataType", "printerOffline"}}));
  EXPECT_TRUE(context_->to("events.old").empty());
}

TEST_F(Connection, AConnectToTheSameBluetoothPrinterReleasesTheFirstMonitorsPortFirst) {
  EXPECT_EQ(call("connect", Json::array({"BT:Printer"}), "connect.4").message, "Printer Connected");
  const auto first = plugin_->printerManager();
  ASSERT_TRUE(waitForFirstRound(*context_, "connect.4"));
  // The Bluetooth name is taken while the first monitor holds its port.
  EXPECT_EQ(call("connect", Json::array({"BT:Printer"}), "connect.5").message, "Printer Connected");
  // A connect that names a port makes a new monitor even if the name is the same as before. The
  // old one must have let go of its port by then: two opens in total, but only one port open.
  EXPECT_NE(plugin_->printerManager(), first);
  EXPECT_EQ(first->port(), nullptr);
  EXPECT_EQ(printer_->openPorts.load(), 1);
  EXPECT_EQ(printer_->opened.load(), 2);
  // Its statuses were learnt afresh.
  ASSERT_TRUE(waitForFirstRound(*context_, "connect.5"));
}

TEST_F(Connection, TwoConnectsAtOnceLeaveOneMonitorAndNoOrphanPolling) {
  tools::EmulatorOptions o;
  o.address = address(3, 1);
  tools::PrinterEmulator emulator(o);
  ASSERT_TRUE(emulator.start());
  const Json arguments = Json::array({"TCP:" + o.address, "VuvaLine"});
  // Both are started before either is waited for, so they may overlap and finish in either order.
  // The checks hold for both orders: each connect succeeds, and one connection remains.
  ASSERT_TRUE(plugin_->execute("connect", tests::pageCall("connect", arguments, "connect.6")));
  ASSERT_TRUE(plugin_->execute("connect", tests::pageCall("connect", arguments, "connect.7")));
  ASSERT_TRUE(context_->waitForCount("connect.6", 1));
  ASSERT_TRUE(context_->waitForCount("connect.7", 1));
  EXPECT_EQ(context_->to("connect.6").front().message, "Printer Connected");
  EXPECT_EQ(context_->to("connect.7").front().message, "Printer Connected");
  // The emulator notices a closed connection only after some delay, so its count is polled until
  // it settles.
  EXPECT_TRUE(tests::eventually([&] { return emulator.openConnections() == 1; }, kBound))
      << emulator.openConnections() << " connections";

  EXPECT_EQ(call("disconnect", Json::array(), "disconnect.2").message, "Printer Disconnected!");
  // A monitor left behind would keep its connection and go on polling.
  EXPECT_TRUE(tests::eventually([&] { return emulator.openConnections() == 0; }, kBound))
      << emulator.openConnections() << " connections";
  // Two connects made two connections. A higher number would mean that some monitor had connected
  // again on its own.
  EXPECT_EQ(emulator.acceptedConnections(), 2U);
}

TEST_F(Connection, AfterADisconnectAConnectWithoutAPortNameRestartsTheSameMonitor) {
  EXPECT_EQ(call("connect", Json::array({"USB:Printer"}), "connect.8").message, "Printer Connected");
  const auto manager = plugin_->printerManager();
  ASSERT_TRUE(waitForFirstRound(*context_, "connect.8"));
  EXPECT_EQ(call("disconnect", Json::array(), "disconnect.3").message, "Printer Disconnected!");
  // The disconnect releases the port but the plugin keeps the manager, with its port name. That is
  // what lets the connect below work without a name.
  EXPECT_EQ(manager->port(), nullptr);
  EXPECT_EQ(printer_->openPorts.load(), 0);

  EXPECT_EQ(call("connect", Json::array(), "connect.9").message, "Printer Connected");
  EXPECT_EQ(plugin_->printerManager(), manager);
  EXPECT_NE(manager->port(), nullptr);
  ASSERT_TRUE(waitForFirstRound(*context_, "connect.9"));
  // The restarted monitor reports its whole first round again, though no status changed in
  // between. The page listens on a new callback and would otherwise not know the state of the
  // printer.
  EXPECT_EQ(eventsOf(context_->to("connect.9")), kFirstRound);
}

TEST_F(Connection, AConnectWithoutAPortNameOnAWatchingMonitorStartsItAgain) {
  EXPECT_EQ(call("connect", Json::array({"BT:Printer"}), "connect.10").message, "Printer Connected");
  const auto manager = plugin_->printerManager();
  ASSERT_TRUE(waitForFirstRound(*context_, "connect.10"));
  // A null name counts as no name, so the emulation beside it makes no new monitor. The same
  // manager is stopped and started: the open count goes to 2 while one port is open.
  EXPECT_EQ(call("connect", Json::array({nullptr, "VuvaLine"}), "connect.11").message, "Printer Connected");
  EXPECT_EQ(plugin_->printerManager(), manager);
  EXPECT_EQ(printer_->opened.load(), 2);
  EXPECT_EQ(printer_->openPorts.load(), 1);
  ASSERT_TRUE(waitForFirstRound(*context_, "connect.11"));
}

TEST_F(Connection, APortNameThatIsNoTextStopsTheMonitorAndMakesNoOther) {
  EXPECT_EQ(call("connect", Json::array({"BT:Printer"}), "connect.12").message, "Printer Connected");
  const auto manager = plugin_->printerManager();
  // A number is neither text nor null. Unlike a null name it does not restart the monitor: the
  // port is released, the manager stays, and the answer is an error.
  const auto reply = call("connect", Json::array({9100, "VuvaLine"}), "connect.13");
  EXPECT_EQ(reply.status, CommandStatus::Error);
  EXPECT_EQ(reply.message, "Printer not connected");
  EXPECT_EQ(plugin_->printerManager(), manager);
  EXPECT_EQ(manager->port(), nullptr);
  EXPECT_EQ(printer_->openPorts.load(), 0);
}

TEST_F(Connection, ADisconnectWaitsOutABusyMonitorAndLeavesItIdle) {
  EXPECT_EQ(call("connect", Json::array({"BT:Printer"}), "connect.14").message, "Printer Connected");
  const auto manager = plugin_->printerManager();
  // Another disconnect holds the monitor busy inside the release of its port.
  printer_->closeGate.shut();
  // The lambda holds its own shared_ptr, so the manager outlives the disconnect running on the
  // other thread.
  auto other = std::async(std::launch::async, [manager] { return manager->disconnect(); });
  ASSERT_TRUE(printer_->closeGate.waitHolding());
  // Uses execute because call would block this thread, which still has to open the gate that both
  // disconnects depend on.
  ASSERT_TRUE(plugin_->execute("disconnect", tests::pageCall("disconnect", Json::array(), "disconnect.4")));
  printer_->closeGate.open();
  EXPECT_TRUE(other.get());
  ASSERT_TRUE(context_->waitForCount("disconnect.4", 1));
  EXPECT_EQ(context_->to("disconnect.4").front().message, "Printer Disconnected!");
  EXPECT_EQ(manager->port(), nullptr);
  EXPECT_EQ(printer_->openPorts.load(), 0);
}

TEST_F(Connection, AMonitorThatCannotStopIsKeptAndTheAnswersSaySo) {
  EXPECT_EQ(call("connect", Json::array({"BT:Printer"}), "connect.15").message, "Printer Connected");
  const auto manager = plugin_->printerManager();
  printer_->closeGate.shut();
  // A future from std::async waits for its task when it is destroyed. An ASSERT that returns with
  // the gate shut would therefore hang here for good. The guard below is declared after this
  // future, so it is destroyed first and opens the gate in time.
  auto other = std::async(std::launch::async, [manager] { return manager->disconnect(); });
  // The gate opens however the test ends, before the other disconnect is joined.
  struct OpenOnExit {
    monitor_test::Gate& gate;
    ~OpenOnExit() { gate.open(); }
  } opener{printer_->closeGate};
  ASSERT_TRUE(printer_->closeGate.waitHolding());

  // On the main thread a busy monitor answers at once that it cannot stop.
  auto queued = std::make_shared<tests::QueuedContext>();
  plugin_->setCommandDelegate(queued);
  ASSERT_TRUE(plugin_->execute("disconnect", tests::pageCall("disconnect", Json::array(), "disconnect.5")));
  ASSERT_TRUE(plugin_->execute("connect", tests::pageCall("connect", Json::array({"BT:Other"}), "connect.16")));
  mainLoop_.runAndWait([&] { queued->runAll(); });
  // The kept monitor's events may reach this context too, on the new channel.
  std::vector<tests::SentResult> results;
  for (const auto& r : queued->results()) {
    if (!(r.message.is_object() && r.message.contains("dataType"))) results.push_back(r);
  }
  ASSERT_EQ(results.size(), 2U);
  EXPECT_EQ(results[0].status, CommandStatus::Error);
  EXPECT_EQ(results[0].message, "Printer not disconnected");
  EXPECT_EQ(results[1].status, CommandStatus::Error);
  EXPECT_EQ(results[1].message, "Printer not connected");
  EXPECT_TRUE(results[1].keepCallback);
  // The connect to "BT:Other" made no monitor, because the one in place could not be stopped.
  // Replacing it anyway would leave a monitor running that nothing refers to.
  EXPECT_EQ(plugin_->printerManager(), manager);

  printer_->closeGate.open();
  EXPECT_TRUE(other.get());
  // Still the single open of the first connect: the other printer was never tried.
  EXPECT_EQ(printer_->opened.load(), 1);
  plugin_->setCommandDelegate(context_);
}

// --- checkStatus -------------------------------------------------------------

// A port whose status, firmware and failures the test writes.
struct StatusScript {
  // Zeroed, so by default a script describes a printer with each flag clear.
  printer::VuvaPrinterStatus_2 status{};
  printer::FirmwareDictionary firmware{{"ModelName", "RIV654"}, {"FirmwareVersion", "2.1"}};
  // The three failures end differently. A PortException from the status read makes the check an
  // error, one from the firmware read only leaves the firmware entries out, and any other
  // exception from the firmware read is an error with its own text.
  bool statusThrows = false;
  bool firmwareThrows = false;
  bool firmwareThrowsOther = false;
};

class StatusPort final : public printer::WiFiPort {
 public:
  explicit StatusPort(StatusScript script) : WiFiPort(10000), script_(std::move(script)) {}
  // The level tells the port which struct the untyped pointer leads to. The cast is right only for
  // level 2, so the level is recorded and the test compares it. The time is noted before a
  // scripted throw.
  void getParsedStatus(void* status, std::uint32_t level) override {
    readAt = platform::now();
    levels.push_back(level);
    if (script_.statusThrows) throw printer::PortException("Native GetParsedStatusEx failed");
    *static_cast<printer::VuvaPrinterStatus_2*>(status) = script_.status;
  }
  printer::FirmwareDictionary getFirmwareInformation() override {
    if (script_.firmwareThrows) throw printer::PortException("Native GetFirmwareInformation failed");
    if (script_.firmwareThrowsOther) throw std::runtime_error("the firmware reply broke");
    return script_.firmware;
  }
  std::vector<std::uint32_t> levels;
  platform::TimePoint readAt{};

 private:
  StatusScript script_;
};

class StatusCheck : public ::testing::Test {
 protected:
  StatusCheck() : clock_(std::make_shared<platform::TestClock>()), scopedClock_(clock_) {
    // Waits inside the plugin move the test clock forward and cost no real time, so pauses can be
    // compared exactly.
    clock_->setAutoAdvance(true);
    plugin_->setCommandDelegate(context_);
    // The first function opens a port and the second releases it. Both read the fixture's members
    // when they are called, so a test may change script_ and refuse_ between two checks without
    // setting the registry again.
    plugin_->setPortRegistry({[this](const std::optional<std::string>& name, const std::optional<std::string>& settings,
                                     std::uint32_t timeout) -> std::shared_ptr<printer::DAZera> {
                                opens_.push_back({name, settings, timeout});
                                if (refuse_) return nullptr;
                                port_ = std::make_shared<StatusPort>(script_);
                                openedAt_ = platform::now();
                                return port_;
                              },
                              [this](std::shared_ptr<printer::DAZera>& port) {
                                // After a refused open both pointers are null and therefore equal,
                                // so releasing a port that was never opened is counted too and
                                // shows up as 1 where the test expects 0.
                                if (port == port_) ++releases_;
                                port.reset();
                              }});
    // Read as a result is sent. If the stored number equals the final count of releases, the port
    // was given back before the answer went out.
    context_->probe = [this] { return releases_; };
  }

  SentResult check(Json arguments) {
    EXPECT_TRUE(plugin_->execute("checkStatus", tests::pageCall("checkStatus", std::move(arguments))));
    context_->runAll();
    const auto results = context_->results();
    // One answer in total for the context, so a test that checks more than once must set a new
    // context before each check.
    EXPECT_EQ(results.size(), 1U);
    return results.empty() ? SentResult{} : results.back();
  }

  // Declared before scopedClock_, which is initialized from it.
  std::shared_ptr<platform::TestClock> clock_;
  platform::ScopedClock scopedClock_;
  std::shared_ptr<tests::QueuedContext> context_ = std::make_shared<tests::QueuedContext>();
  std::shared_ptr<VuvaPRNT> plugin_ = std::make_shared<VuvaPRNT>();
  StatusScript script_;
  bool refuse_ = false;
  std::vector<tests::ScriptedRegistry::Open> opens_;
  std::shared_ptr<StatusPort> port_;
  platform::TimePoint openedAt_{};
  int releases_ = 0;
};

TEST_F(StatusCheck, EveryPathAnswersOnceAndReleasesAnOpenedPortOnceBeforeTheAnswer) {
  struct Case {
    const char* what;
    Json arguments;
    bool refuse;
    StatusScript script;
    CommandStatus status;
    Json message;  // the text of an error; for OK the firmware entries expected
    bool opens;
  };
  StatusScript statusThrows;
  statusThrows.statusThrows = true;
  StatusScript firmwareThrows;
  firmwareThrows.firmwareThrows = true;
  StatusScript firmwareThrowsOther;
  firmwareThrowsOther.firmwareThrowsOther = true;
  const Json firmware = {{"ModelName", "RIV654"}, {"FirmwareVersion", "2.1"}};
  const Case cases[] = {
      {"read", Json::array({"TCP:10.0.0.7", "VuvaLine"}), false, {}, CommandStatus::OK, firmware, true},
      {"no arguments", Json::array(), false, {}, CommandStatus::Error, "Fail to Open Port: no port name", false},
      {"a null name",
       Json::array({nullptr}),
       false,
       {},
       CommandStatus::Error,
       "Fail to Open Port: no port name",
       false},
      {"a number as name", Json::array({9100}), false, {}, CommandStatus::Error, "Fail to Open Port: 9100", false},
      {"not opened",
       Json::array({"TCP:10.0.0.7"}),
       true,
       {},
       CommandStatus::Error,
       "Fail to Open Port: TCP:10.0.0.7",
       true},
      {"the status read fails", Json::array({"TCP:10.0.0.7"}), false, statusThrows, CommandStatus::Error,
       "Native GetParsedStatusEx failed", true},
      {"the firmware read fails", Json::array({"TCP:10.0.0.7"}), false, firmwareThrows, CommandStatus::OK,
       Json::object(), true},
      {"the firmware read breaks otherwise", Json::array({"TCP:10.0.0.7"}), false, firmwareThrowsOther,
       CommandStatus::Error, "the firmware reply broke", true},
  };
  for (const auto& c : cases) {
    // Everything the registry functions and the context have recorded is put back, so that the
    // counts below belong to this case alone. port_ must be null again because it tells afterwards
    // whether a port was opened.
    opens_.clear();
    port_.reset();
    releases_ = 0;
    refuse_ = c.refuse;
    script_ = c.script;
    context_ = std::make_shared<tests::QueuedContext>();
    context_->probe = [this] { return releases_; };
    plugin_->setCommandDelegate(context_);
    platform::ScopedLogCapture log;

    const auto result = check(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_FALSE(result.keepCallback) << c.what;
    // Without a usable name the registry is not asked at all. A refused open, by contrast, is
    // recorded as one attempt.
    EXPECT_EQ(opens_.size(), c.opens ? 1U : 0U) << c.what;
    EXPECT_EQ(releases_, port_ ? 1 : 0) << c.what;
    EXPECT_EQ(result.probed, releases_) << c.what << ": the release comes before the answer";
    if (c.status == CommandStatus::Error) {
      EXPECT_EQ(result.message, c.message) << c.what;
    } else {
      Json expected = {{"coverOpen", false},
                       {"offline", false},
                       {"overTemp", false},
                       {"cutterError", false},
                       {"receiptPaperEmpty", false}};
      // Adds the firmware entries to the five flags. For the failed firmware read the object is
      // empty, and the flags alone are expected.
      expected.update(c.message);
      EXPECT_EQ(result.message, expected) << c.what;
      EXPECT_EQ(port_->levels, std::vector<std::uint32_t>{2}) << c.what;
    }
    if (c.script.statusThrows) {
      EXPECT_TRUE(log.contains("Port exception")) << c.what;
    }
  }
}

TEST_F(StatusCheck, OpensWithTheEmulationsSettingsAndSettlesOnBluetoothInAnyCase) {
  struct Case {
    const char* name;
    const char* emulation;
    const char* settings;
    platform::Duration settle;
  };
  // The pause depends on the name alone: "bt:" and "BT:" both wait 200 ms between opening and
  // reading, TCP and USB do not wait. An emulation that is not known gives empty settings and is
  // no error.
  const Case cases[] = {
      {"TCP:10.0.0.7", "EscPos", "escpos", 0ms},
      {"bt:Printer", "VuvaPRNT", "Portable;l", 200ms},
      {"BT:Printer", "other", "", 200ms},
      {"USB:Printer", "EscPosMobile", "mini", 0ms},
  };
  for (const auto& c : cases) {
    opens_.clear();
    context_ = std::make_shared<tests::QueuedContext>();
    plugin_->setCommandDelegate(context_);
    check(Json::array({c.name, c.emulation}));
    ASSERT_EQ(opens_.size(), 1U) << c.name;
    EXPECT_EQ(opens_[0].portName, std::optional<std::string>(c.name));
    EXPECT_EQ(opens_[0].portSettings, std::optional<std::string>(c.settings)) << c.name;
    EXPECT_EQ(opens_[0].timeoutMillis, 10000U);
    // Both times come from the test clock, so the difference is exactly the pause the plugin asked
    // for.
    EXPECT_EQ(port_->readAt - openedAt_, c.settle) << c.name;
  }
}

TEST(PortStatusDictionary, AFlagIsTrueOnlyWhenItIsOne) {
  printer::VuvaPrinterStatus_2 status{};
  status.coverOpen = 1;
  // The flags are numbers, and only 1 counts as set. This 2 and the 0xFFFFFFFF below both give
  // false, which a plain conversion to bool would turn into true.
  status.offline = 2;
  status.overTemp = 1;
  status.cutterError = 0xFFFFFFFF;
  status.receiptPaperEmpty = 1;
  EXPECT_EQ(VuvaPRNT::portStatusToDictionary(status, {}), Json({{"coverOpen", true},
                                                                {"offline", false},
                                                                {"overTemp", true},
                                                                {"cutterError", false},
                                                                {"receiptPaperEmpty", true}}));
}

// The printer's own answers, through the LAN port of the facade. An open
// cover takes the printer offline, and an offline printer is not asked for
// its firmware: the reply then has the status alone.
TEST(StatusCheckOnThePrinter, TheCoverAndAFirmwareTextThatIsNoUtf8GiveValidReplies) {
  struct Case {
    bool coverOpen;
    Json expected;
  };
  // C3 starts a two-byte character but FF cannot continue it, so each of the two bytes becomes its
  // own U+FFFD. The text is split at "Ver": the model name keeps the space before it, and "1.0" is
  // the version.
  const Json closed = {{"coverOpen", false},
                       {"offline", false},
                       {"overTemp", false},
                       {"cutterError", false},
                       {"receiptPaperEmpty", false},
                       {"ModelName",
                        "RAD\xEF\xBF\xBD\xEF\xBF\xBD"
                        "143 "},
                       {"FirmwareVersion", "1.0"}};
  const Json open = {{"coverOpen", true},
                     {"offline", true},
                     {"overTemp", false},
                     {"cutterError", false},
                     {"receiptPaperEmpty", false}};
  const Case cases[] = {{false, closed}, {true, open}};
  int host = 1;
  for (const auto& c : cases) {
    tools::EmulatorOptions o;
    o.address = address(4, host++);
    // The literal is split because a hex escape takes in every hex digit that follows: "\xFF143"
    // would be read as one oversized character.
    o.firmware = std::string(
        "RAD\xC3\xFF"
        "143 Ver1.0");
    // An interface whose firmware text the port asks for.
    o.interfaceName = "ZEZI-ZE05/06";
    tools::PrinterEmulator emulator(o);
    ASSERT_TRUE(emulator.start());
    // Set before the check runs, so the first status the plugin reads already shows the cover.
    emulator.setCoverOpen(c.coverOpen);
    auto context = std::make_shared<tests::QueuedContext>();
    auto plugin = std::make_shared<VuvaPRNT>();
    plugin->setCommandDelegate(context);
    ASSERT_TRUE(plugin->execute("checkStatus", tests::pageCall("checkStatus", Json::array({"TCP:" + o.address}))));
    context->runAll();
    const auto results = context->results();
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0].status, CommandStatus::OK) << c.coverOpen;
    EXPECT_EQ(results[0].message, c.expected) << c.coverOpen;
    EXPECT_NO_THROW((void)results[0].message.dump());
    // The port was given back: the printer has no connection left.
    EXPECT_TRUE(tests::eventually([&] { return emulator.openConnections() == 0; }, kBound));
  }
}

TEST(StatusCheckOnThePrinter, AnAddressWhereNothingListensNamesThePort) {
  auto context = std::make_shared<tests::QueuedContext>();
  auto plugin = std::make_shared<VuvaPRNT>();
  plugin->setCommandDelegate(context);
  const std::string name = "TCP:" + address(4, 9);
  // No registry is set here, so the plugin goes through its real ports. The error text ends with
  // the full name as the page gave it, including the "TCP:".
  ASSERT_TRUE(plugin->execute("checkStatus", tests::pageCall("checkStatus", Json::array({name, "VuvaLine"}))));
  context->runAll();
  const auto results = context->results();
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(results[0].status, CommandStatus::Error);
  EXPECT_EQ(results[0].message, "Fail to Open Port: " + name);
}

// --- portDiscovery -----------------------------------------------------------

TEST(PortDiscovery, RunsTheNamedSearchesInTheirOrder) {
  std::vector<std::string> asked;
  // Stands in for the four searches: two find printers, one gives no list and one throws. It notes
  // each target first, so a failing search is recorded as well.
  const auto search = [&](const std::string& target) -> std::optional<std::vector<printer::PortInfo>> {
    asked.push_back(target);
    if (target == "BT:") return std::vector<printer::PortInfo>{{"BT:One", "00:11:62:00:00:01", "RIV654"}};
    if (target == "TCP:") {
      return std::vector<printer::PortInfo>{{"TCP:10.0.0.7", "00:11:62:00:00:07", "RAD143"}, {"TCP:10.0.0.8", "", ""}};
    }
    if (target == "BLE:") return std::nullopt;
    if (target == "USB:") throw std::runtime_error("the bus went away");
    return std::vector<printer::PortInfo>{};
  };
  const Json bt = {{"portName", "BT:One"}, {"macAddress", "00:11:62:00:00:01"}, {"modelName", "RIV654"}};
  const Json lan1 = {{"portName", "TCP:10.0.0.7"}, {"macAddress", "00:11:62:00:00:07"}, {"modelName", "RAD143"}};
  // A printer that reports no address or model still gets all three keys, with empty texts.
  const Json lan2 = {{"portName", "TCP:10.0.0.8"}, {"macAddress", ""}, {"modelName", ""}};
  struct Case {
    Json arguments;
    std::vector<std::string> asked;
    Json found;
  };
  const std::vector<std::string> everything = {"BT:", "TCP:", "BLE:", "USB:"};
  // A missing, null or numeric argument searches everything, as "All" does. A text must match
  // exactly: "lan", "all" and "Wifi" start no search. That is still a success with an empty list.
  const Case cases[] = {
      {Json::array({"All"}), everything, Json::array({bt, lan1, lan2})},
      {Json::array(), everything, Json::array({bt, lan1, lan2})},
      {Json::array({nullptr}), everything, Json::array({bt, lan1, lan2})},
      {Json::array({7}), everything, Json::array({bt, lan1, lan2})},
      {Json::array({"Bluetooth"}), {"BT:"}, Json::array({bt})},
      {Json::array({"LAN"}), {"TCP:"}, Json::array({lan1, lan2})},
      {Json::array({"BluetoothLE"}), {"BLE:"}, Json::array()},
      {Json::array({"USB"}), {"USB:"}, Json::array()},
      {Json::array({"lan"}), {}, Json::array()},
      {Json::array({"all"}), {}, Json::array()},
      {Json::array({"Wifi"}), {}, Json::array()},
  };
  for (const auto& c : cases) {
    asked.clear();
    auto context = std::make_shared<tests::QueuedContext>();
    auto plugin = std::make_shared<VuvaPRNT>();
    plugin->setCommandDelegate(context);
    plugin->setPrinterSearch(search);
    platform::ScopedLogCapture log;
    ASSERT_TRUE(plugin->execute("portDiscovery", tests::pageCall("portDiscovery", c.arguments)));
    context->runAll();
    const auto results = context->results();
    ASSERT_EQ(results.size(), 1U) << c.arguments.dump();
    // A search that throws or has no list does not fail the action. The printers found by the
    // others are still returned, in the order of the searches.
    EXPECT_EQ(results[0].status, CommandStatus::OK) << c.arguments.dump();
    EXPECT_EQ(results[0].message, c.found) << c.arguments.dump();
    EXPECT_EQ(asked, c.asked) << c.arguments.dump();
  }
}

TEST(PortDiscovery, APrintersTextsAreMadeValidUtf8) {
  // The name ends in a C3 whose second byte is missing, as when a text is cut in the middle of a
  // character. It becomes one U+FFFD, and so does the FF in the model.
  const printer::PortInfo info("BT:Caf\xC3", "00:11",
                               "RIV\xFF"
                               "654");
  const Json dictionary = VuvaPRNT::portInfoToDictionary(info);
  EXPECT_EQ(dictionary, Json({{"portName", "BT:Caf\xEF\xBF\xBD"},
                              {"macAddress", "00:11"},
                              {"modelName",
                               "RIV\xEF\xBF\xBD"
                               "654"}}));
  EXPECT_NO_THROW((void)dictionary.dump());
}

}  // namespace
