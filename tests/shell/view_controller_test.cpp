/*
 * Drives ShellViewController from the page's side: a message goes in as text, a plugin found
 * through the configuration and the registry handles it, and the answer arrives at a fake web view
 * that records it. With ManualDispatcher, results wait in a queue until the test drains it, so a
 * test decides when delivery happens; one test uses the platform dispatcher and main run loop
 * instead. The plugin Echo offers one action for each way of answering. The later tests build
 * their own controller, for settings that the fixture does not cover. Views are owned by the
 * controller and seen by the tests through plain pointers.
 */
#include "shell/view_controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>

#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/run_loop.h"
#include "shell/application.h"
#include "shell/bundle.h"
#include "shell/device.h"
#include "shell/page_message.h"
#include "tests/shell/fake_shell.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using shell::CommandStatus;
using shell::InvokedCommand;
using shell::PluginResult;

using tests::TempDir;

// "w3" and the like (built this way to keep clear of a false -Wrestrict
// warning of g++ 12 on short string concatenations).
std::string callbackName(char prefix, int number) {
  // One character repeated once, not a braced list; the number is then appended, so 'w' and 3 give
  // w3.
  std::string name(1, prefix);
  name.append(std::to_string(number));
  return name;
}

// Kept outside the plugin so that a test can count creations and initialisations even when no
// plugin was made.
struct EchoCounters {
  int created = 0;
  int initialized = 0;
};

// A plugin with one action per kind of answer.
class Echo : public shell::Plugin {
 public:
  // Actions are reachable only by the names added here; a member function without an entry cannot
  // be called from the page.
  explicit Echo(EchoCounters& counters) : counters_(counters) {
    ++counters_.created;
    addAction("echo", &Echo::echo);
    addAction("fail", &Echo::fail);
    addAction("events", &Echo::events);
    addAction("fromWorker", &Echo::fromWorker);
    addAction("hold", &Echo::hold);
  }
  void pluginInitialize() override { ++counters_.initialized; }

  // OK with the arguments as they came.
  void echo(const InvokedCommand& command) {
    commandDelegate().sendPluginResult(PluginResult::messageAsArray(CommandStatus::OK, command.arguments()),
                                       command.callbackId());
  }
  // The exception is not caught here: the caller turns it into an Error result whose message is
  // the text of the exception.
  void fail(const InvokedCommand&) { throw std::runtime_error("printer on fire"); }
  // Two kept results, then a final one, then one more that must be dropped.
  void events(const InvokedCommand& command) {
    for (int i = 0; i < 2; ++i) {
      auto result = PluginResult::messageAsInt(CommandStatus::OK, i);
      // A result without this flag closes its callback, so the second one would be dropped.
      result.setKeepCallback(true);
      commandDelegate().sendPluginResult(result, command.callbackId());
    }
    // The flag is left unset, so this result closes the callback and the next one finds nobody
    // waiting.
    commandDelegate().sendPluginResult(PluginResult::messageAsString(CommandStatus::OK, "last"), command.callbackId());
    commandDelegate().sendPluginResult(PluginResult::messageAsString(CommandStatus::OK, "late"), command.callbackId());
  }
  // No reply yet; the callback stays open.
  void hold(const InvokedCommand& command) {
    // NoResult with the flag set answers nothing yet but keeps the id registered, so a test can
    // send results to it later from any thread.
    auto result = PluginResult::resultWithStatus(CommandStatus::NoResult);
    result.setKeepCallback(true);
    commandDelegate().sendPluginResult(result, command.callbackId());
  }
  // Replies from the background runner.
  void fromWorker(const InvokedCommand& command) {
    // The closure owns the plugin and a copy of the command. Both may be gone when the worker
    // runs: the command is only a reference here, and the controller may have dropped the plugin.
    auto self = std::static_pointer_cast<Echo>(shared_from_this());
    commandDelegate().runInBackground([self, command] {
      self->commandDelegate().sendPluginResult(PluginResult::messageAsString(CommandStatus::OK, "worker"),
                                               command.callbackId());
    });
  }

 private:
  // The counters must outlive the plugin, including one held by a worker's closure.
  EchoCounters& counters_;
};

// Builds a controller over a temp folder with a fake view and a hand-driven dispatcher. Its three
// configured services cover a working plugin, one whose class is not registered and one whose
// factory throws.
class ViewControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The keys are the names a page uses and the values are class names looked up in the registry,
    // so Echo leads to EchoClass. The space in the start page shows that its address gets encoded.
    dir_.write("config.json", R"({
      "startPage": "start page.html",
      "plugins": {"Echo": "EchoClass", "VuvaPRNT": "VuvaPRNT", "Broken": "BrokenClass"}
    })");
    dir_.write("www/start page.html", "<html>");
    // The factory runs when a plugin is needed, not here, so the counters still read zero after
    // set-up.
    registry_.registerClass("EchoClass", [this] { return std::make_shared<Echo>(counters_); });
    registry_.registerClass("BrokenClass", []() -> std::shared_ptr<shell::Plugin> {
      throw std::runtime_error("cannot start");
    });
    shell::ShellEnvironment env;
    env.makeWebView = [this](shell::WebViewDelegate&, const shell::WebViewOptions& options) {
      auto view = std::make_unique<FakeWebView>();
      // Remembered before ownership passes to the controller. The pointer dangles once the
      // controller is gone, so a test that resets the controller must not read deliveries
      // afterwards.
      view_ = view.get();
      bundleRoot_ = options.bundleRoot;
      return view;
    };
    env.configPath = dir_.path() / "config.json";
    env.registry = &registry_;
    env.dispatcher = dispatcher_;
    // Records the exit code instead of ending the process, so the test can go on and check it.
    env.terminate = [this](int exitCode) { exitCodes_.push_back(exitCode); };
    controller_ = std::make_shared<shell::ShellViewController>(std::move(env));
    controller_->loadViewIfNeeded();
  }

  // Posts a page call and runs the main queue.
  void call(const nlohmann::json& message) {
    controller_->didReceiveScriptMessage(message.dump());
    dispatcher_->drainMain();
  }
  // Arguments default to an empty list, not to null, because a message whose args are no list is
  // refused.
  static nlohmann::json msg(const std::string& id, const std::string& service, const std::string& action,
                            nlohmann::json args = nlohmann::json::array()) {
    return {{"callbackId", id}, {"service", service}, {"action", action}, {"args", std::move(args)}};
  }
  const std::vector<FakeWebView::Delivery>& deliveries() const { return view_->deliveries; }

  // Members are destroyed in reverse order, so the controller, declared last, goes first, while
  // the registry it points to and the counters its plugins refer to still exist.
  TempDir dir_;
  shell::PluginRegistry registry_;
  EchoCounters counters_;
  std::shared_ptr<ManualDispatcher> dispatcher_ = std::make_shared<ManualDispatcher>();
  FakeWebView* view_ = nullptr;
  fs::path bundleRoot_;
  std::vector<int> exitCodes_;
  std::shared_ptr<shell::ShellViewController> controller_;
};

TEST_F(ViewControllerTest, LoadsTheConfiguredStartPageFromTheBundle) {
  ASSERT_NE(view_, nullptr);
  EXPECT_EQ(view_->loaded, std::vector<std::string>{"app://bundle/start%20page.html"});
  // The view gets the canonical folder, so a temp path that runs through a link must be resolved
  // before comparing.
  EXPECT_EQ(bundleRoot_, fs::canonical(dir_.path() / "www"));
  EXPECT_EQ(controller_->commandDelegate()->bundleRoot(), bundleRoot_);
}

TEST_F(ViewControllerTest, APageWhoseProcessEndsIsLoadedAgainAndItsCallbacksAreDropped) {
  platform::ScopedLogCapture log;
  // Leaves h1 open, so there is a waiting callback for the reload to drop.
  call(msg("h1", "Echo", "hold"));
  controller_->webContentProcessDidTerminate();
  // One load from set-up and one after the page ended.
  EXPECT_EQ(view_->loaded, std::vector<std::string>(2, "app://bundle/start%20page.html"));
  EXPECT_TRUE(log.contains("loading the start page again (1 of 3 within a minute)"));
  // The page that waited on h1 is gone: its late result reaches nobody.
  const std::size_t before = deliveries().size();
  controller_->commandDelegate()->sendPluginResult(PluginResult::messageAsString(CommandStatus::OK, "late"), "h1");
  dispatcher_->drainMain();
  EXPECT_EQ(deliveries().size(), before);
  EXPECT_TRUE(log.contains("Result dropped: no call waits on callback h1"));
  // The new page's calls are answered as ever.
  call(msg("n1", "Echo", "echo", {1}));
  ASSERT_EQ(deliveries().size(), before + 1);
  EXPECT_EQ(deliveries().back().payload["callbackId"], "n1");
  EXPECT_TRUE(exitCodes_.empty());
}

// Moves a test clock between page ends to probe the limit: the fourth end within a minute stops
// the app instead of loading the page again.
TEST_F(ViewControllerTest, APageThatKeepsEndingWithinAMinuteEndsTheApp) {
  struct Case {
    const char* what;
    std::vector<int> secondsBetween;  // before each end after the first
    bool endsTheApp;
  };
  // With gaps of 10, 10 and 39 seconds the fourth end comes 59 seconds after the first and counts
  // with it. With 40 it comes at 60, when the first no longer counts. In the last case the ends
  // fall at 0, 30, 61, 92, 123 and 154 seconds, at most two to a minute.
  const Case cases[] = {
      {"four ends within a minute", {10, 10, 39}, true},
      {"the first end leaves the minute before the fourth", {10, 10, 40}, false},
      {"ends spread out", {30, 31, 31, 31, 31}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Replaces view_ and controller_, so neither the load count nor the record of earlier ends
    // carries over from the case before.
    SetUp();  // a fresh controller
    auto testClock = std::make_shared<platform::TestClock>();
    // In place before the first end is reported, so that all the times compared come from the same
    // clock.
    platform::ScopedClock clock(testClock);
    platform::ScopedLogCapture log;
    controller_->webContentProcessDidTerminate();
    for (const int seconds : c.secondsBetween) {
      testClock->advance(std::chrono::seconds(seconds));
      controller_->webContentProcessDidTerminate();
    }
    // The list holds the gaps between ends, so there is one end more than entries.
    const std::size_t ends = c.secondsBetween.size() + 1;
    if (c.endsTheApp) {
      EXPECT_EQ(exitCodes_, std::vector<int>{shell::ShellViewController::kPageKeepsEndingExitCode});
      EXPECT_EQ(view_->loaded.size(), ends);  // the first load and a reload for all but the last end
      EXPECT_TRUE(log.contains("The page ended 4 times within a minute; ending the app"));
    } else {
      EXPECT_TRUE(exitCodes_.empty());
      // No end was refused a reload, so there is the first load and one more for each end.
      EXPECT_EQ(view_->loaded.size(), ends + 1);
    }
    // SetUp does not clear this list, so an exit code left here would show up in the next case.
    exitCodes_.clear();
  }
}

TEST_F(ViewControllerTest, DispatchesByPluginAndActionAndRepliesWithTheArguments) {
  // Mixes a number, a text, null and an object holding a list, so a lost type or a flattened level
  // would show in the comparison.
  const nlohmann::json args = {1, "two", nullptr, {{"k", {true, 2.5}}}};
  call(msg("Echo1", "Echo", "echo", args));
  ASSERT_EQ(deliveries().size(), 1u);
  const auto& payload = deliveries()[0].payload;
  EXPECT_EQ(payload["callbackId"], "Echo1");
  // Written as a number because that is what the page sees for OK.
  EXPECT_EQ(payload["status"], 1);
  EXPECT_EQ(payload["message"], args);
  EXPECT_EQ(payload["keepCallback"], false);
}

TEST_F(ViewControllerTest, CreatesAPluginOnItsFirstCallAndKeepsIt) {
  // Naming a plugin in the configuration does not create it.
  EXPECT_EQ(counters_.created, 0);
  call(msg("Echo1", "Echo", "echo"));
  // Held as a shared pointer, so the comparison below is with a live object and not with an
  // address that may have been reused.
  const auto first = controller_->getCommandInstance("Echo");
  // A different action on the same service must reach the same instance.
  call(msg("Echo2", "Echo", "events"));
  EXPECT_EQ(counters_.created, 1);
  EXPECT_EQ(counters_.initialized, 1);
  EXPECT_EQ(controller_->getCommandInstance("Echo"), first);
  // Plugin and controller share one delegate object, so results from either go through the same
  // callback bookkeeping.
  EXPECT_EQ(&first->commandDelegate(), controller_->commandDelegate().get());
}

TEST_F(ViewControllerTest, CallsThatReachNoActionAnswerAnError) {
  struct Case {
    nlohmann::json message;
    CommandStatus status;
    std::string text;
  };
  // The first three differ in cause, not configured, not registered and failing to start, but look
  // alike to the page. In the last two the service is a number and the action is absent; both give
  // the same text.
  const Case cases[] = {
      {msg("c1", "Nobody", "echo"), CommandStatus::ClassNotFoundException, "Class not found: Nobody"},
      // Named in the configuration, but no such class in the program.
      {msg("c2", "VuvaPRNT", "print"), CommandStatus::ClassNotFoundException, "Class not found: VuvaPRNT"},
      {msg("c3", "Broken", "echo"), CommandStatus::ClassNotFoundException, "Class not found: Broken"},
      {msg("c4", "Echo", "nothing"), CommandStatus::InvalidAction, "Invalid action: Echo.nothing"},
      // Member names of the base are no actions.
      {msg("c5", "Echo", "pluginInitialize"), CommandStatus::InvalidAction, "Invalid action: Echo.pluginInitialize"},
      {msg("c6", "Echo", "fail"), CommandStatus::Error, "printer on fire"},
      {{{"callbackId", "c7"}, {"service", 5}, {"action", "echo"}}, CommandStatus::JSONException,
       "Malformed call: service and action must be texts"},
      {{{"callbackId", "c8"}, {"service", "Echo"}}, CommandStatus::JSONException,
       "Malformed call: service and action must be texts"},
  };
  platform::ScopedLogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.dump());
    const std::size_t before = deliveries().size();
    call(c.message);
    // Exactly one new answer for each call, whatever went wrong; a page waiting on the callback
    // would otherwise never hear back.
    ASSERT_EQ(deliveries().size(), before + 1);
    const auto& payload = deliveries().back().payload;
    EXPECT_EQ(payload["callbackId"], c.message["callbackId"]);
    EXPECT_EQ(payload["status"], static_cast<int>(c.status));
    EXPECT_EQ(payload["message"], c.text);
  }
}

TEST_F(ViewControllerTest, MessagesWithoutACallbackIdAreDroppedWithALogLine) {
  platform::ScopedLogCapture log;
  // The cases are broken JSON, a list, no id, an empty id and an id that is a number. None gives
  // an id to answer to, so a log line is the only trace.
  for (const std::string text : {"not json", "[1,2]", R"({"service":"Echo","action":"echo"})",
                                 R"({"callbackId":"","service":"Echo","action":"echo"})",
                                 R"({"callbackId":7,"service":"Echo","action":"echo"})"}) {
    controller_->didReceiveScriptMessage(text);
  }
  dispatcher_->drainMain();
  EXPECT_TRUE(deliveries().empty());
  // One line for each of the five messages.
  EXPECT_EQ(log.lines().size(), 5u);
}

TEST_F(ViewControllerTest, MessagesThatAreNoCallAreAnsweredToTheirCallbackIdWithoutReachingThePlugin) {
  // Ends inside an open text, so a case can add filler and close it with "]} as it needs.
  const std::string head = R"({"callbackId":"m7","service":"Echo","action":"echo","args":[")";
  struct Case {
    std::string text;
    std::string callbackId;
    std::string error;
  };
  // For m6, 256 lists inside the message object make 257 levels. For m7 the filler is the limit
  // less the head less 2, and the closing "]} adds 3, so the message is one byte too long.
  const Case cases[] = {
      {R"({"callbackId":"m1","service":"Echo","action":"echo","args":"solo"})", "m1", "args must be a list"},
      {R"({"callbackId":"m2","service":"Echo","action":"echo"})", "m2", "args must be a list"},
      {R"({"callbackId":"m3","service":"Echo","action":"echo","args":{"0":1}})", "m3", "args must be a list"},
      // Cut short, and bytes that are no UTF-8: the id is read from the head.
      {R"({"callbackId":"m4","service":"Echo","action":"echo","args":[1,)", "m4", "the message is not valid JSON"},
      {"{\"callbackId\":\"m5\",\"service\":\"Echo\",\"action\":\"echo\",\"args\":[\"\xff\"]}", "m5",
       "the message is not valid JSON"},
      {R"({"callbackId":"m6","service":"Echo","action":"echo","args":)" + std::string(256, '[') +
           std::string(256, ']') + "}",
       "m6", "nested deeper than 256 levels"},
      // One byte above the limit.
      {head + std::string(shell::kMaxPageMessageBytes - head.size() - 2, 'x') + "\"]}", "m7",
       "the message is larger than 33554432 bytes"},
  };
  for (const auto& c : cases) {
    // Only the id is traced, as the m7 text is over 32 million characters long.
    SCOPED_TRACE(c.callbackId);
    const std::size_t before = deliveries().size();
    controller_->didReceiveScriptMessage(c.text);
    dispatcher_->drainMain();
    ASSERT_EQ(deliveries().size(), before + 1);
    const auto& payload = deliveries().back().payload;
    EXPECT_EQ(payload["callbackId"], c.callbackId);
    EXPECT_EQ(payload["status"], static_cast<int>(CommandStatus::JSONException));
    // Looks for a fragment, since the full message has more text around the reason.
    EXPECT_NE(payload["message"].get<std::string>().find(c.error), std::string::npos) << payload["message"];
  }
  // The plugin is created on its first call, so a count of zero proves that none of these messages
  // got as far as looking it up.
  EXPECT_EQ(counters_.created, 0);
}

TEST_F(ViewControllerTest, TheDeepestMessageAllowedIsStillACall) {
  // The message object, the argument list and 254 lists more: 256 levels.
  const auto deepest = nlohmann::json::parse("[" + std::string(254, '[') + std::string(254, ']') + "]");
  // Goes through dump and is parsed again by the controller, so the depth is tested on text. The
  // reply holds the same list one level down in its payload and must come through intact.
  call(msg("d1", "Echo", "echo", deepest));
  ASSERT_EQ(deliveries().size(), 1u);
  EXPECT_EQ(deliveries()[0].payload["status"], static_cast<int>(CommandStatus::OK));
  EXPECT_EQ(deliveries()[0].payload["message"], deepest);
}

// JSON can escape half of a surrogate pair, which no UTF-8 text can hold. Such a half must not
// make the whole call unreadable.
TEST_F(ViewControllerTest, ALoneSurrogateReachesThePluginAsAReplacementCharacter) {
  // A text cut inside a character pair, as the page's JSON writer escapes it.
  controller_->didReceiveScriptMessage(
      R"({"callbackId":"s1","service":"Echo","action":"echo",)"
      R"("args":["cut \ud83e","\udcfe low","pair \ud83e\uddfe","\\ud800 escaped",{"k\ud800":"\ud800\ud800"}]})");
  dispatcher_->drainMain();
  ASSERT_EQ(deliveries().size(), 1u);
  EXPECT_EQ(deliveries()[0].payload["status"], static_cast<int>(CommandStatus::OK));
  // Each lone half becomes one replacement character, in keys as well as values, and two high
  // halves in a row become two. The proper pair is kept. The doubled backslash is an escaped
  // backslash followed by plain letters, so that text must not change.
  EXPECT_EQ(deliveries()[0].payload["message"],
            nlohmann::json::parse(R"(["cut \ufffd","\ufffd low","pair \ud83e\uddfe","\\ud800 escaped",)"
                                  R"({"k\ufffd":"\ufffd\ufffd"}])"));
}

// Covers the entry for messages the view could not hand over as text: it passes on the id, if it
// found one, and the kind of problem.
TEST_F(ViewControllerTest, MessagesTheViewCannotReadAreAnsweredWhenTheyHaveACallbackId) {
  platform::ScopedLogCapture log;
  controller_->didReceiveUnreadableScriptMessage("u1", shell::UnreadableMessage::NotText);
  controller_->didReceiveUnreadableScriptMessage("u2", shell::UnreadableMessage::TooLarge);
  // Without an id there is nobody to answer, so this one accounts for the single log line below
  // and for there being two deliveries, not three.
  controller_->didReceiveUnreadableScriptMessage(std::nullopt, shell::UnreadableMessage::NotText);
  dispatcher_->drainMain();
  ASSERT_EQ(deliveries().size(), 2u);
  EXPECT_EQ(deliveries()[0].payload["callbackId"], "u1");
  EXPECT_EQ(deliveries()[0].payload["message"], "Malformed call: the message must be a JSON text");
  EXPECT_EQ(deliveries()[1].payload["callbackId"], "u2");
  EXPECT_EQ(deliveries()[1].payload["message"], "Malformed call: the message is larger than 33554432 bytes");
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(ViewControllerTest, KeptCallbacksGetEveryResultUntilOneDoesNotKeepIt) {
  platform::ScopedLogCapture log;
  call(msg("ev", "Echo", "events"));
  // The action sends four results, but the third closes the callback, so only three arrive.
  ASSERT_EQ(deliveries().size(), 3u);
  // The kept results carry the loop counter, 0 and then 1, which also shows that order is
  // preserved.
  EXPECT_EQ(deliveries()[0].payload["message"], 0);
  EXPECT_EQ(deliveries()[0].payload["keepCallback"], true);
  EXPECT_EQ(deliveries()[1].payload["message"], 1);
  EXPECT_EQ(deliveries()[2].payload["message"], "last");
  EXPECT_EQ(deliveries()[2].payload["keepCallback"], false);
  EXPECT_TRUE(log.contains("Result dropped"));  // the "late" one
}

TEST_F(ViewControllerTest, ResultsForCallbacksNobodyWaitsOnAreDropped) {
  platform::ScopedLogCapture log;
  // Sent through the delegate with an id that no message ever brought in; the drain shows that
  // nothing reaches the view even after queued work has run.
  controller_->commandDelegate()->sendPluginResult(PluginResult::messageAsInt(CommandStatus::OK, 1), "never-asked");
  dispatcher_->drainMain();
  EXPECT_TRUE(deliveries().empty());
  EXPECT_TRUE(log.contains("Result dropped"));
}

TEST_F(ViewControllerTest, ResultsFromWorkerThreadsArriveOnTheMainThreadInSendingOrder) {
  // Each worker sends a run of kept results on its own callback id; the page
  // must see each run complete, in order, and only on the main thread.
  constexpr int kWorkers = 6;
  constexpr int kResults = 200;
  // Opens the callbacks w0 to w5 on the main thread before any worker starts; a result for an id
  // not yet registered would be dropped.
  for (int w = 0; w < kWorkers; ++w) {
    controller_->didReceiveScriptMessage(msg(callbackName('w', w), "Echo", "hold").dump());
  }
  dispatcher_->drainMain();
  // Clears the answers to the hold calls, so the totals below count worker results alone.
  view_->deliveries.clear();
  // The workers share ownership of the delegate and do not touch the controller or the fixture.
  const auto context = controller_->commandDelegate();
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([context, w] {
      for (int i = 0; i < kResults; ++i) {
        auto result = PluginResult::messageAsInt(CommandStatus::OK, i);
        // The flag stays set even on the last result, so no callback closes while its worker is
        // still sending.
        result.setKeepCallback(true);
        context->sendPluginResult(result, callbackName('w', w));
      }
    });
  }
  // Keep draining while the workers send, so delivery and sending overlap.
  std::size_t delivered = 0;
  // Counts closures run, not deliveries: with one closure for each result, the loop ends after 6 *
  // 200 = 1200.
  while (delivered < static_cast<std::size_t>(kWorkers * kResults)) {
    // Blocks until something is queued, which spares a busy loop. The loop asks again only while
    // results are outstanding, so the wait has something to wait for.
    dispatcher_->waitForPosted(1);
    delivered += static_cast<std::size_t>(dispatcher_->drainMain());
  }
  for (auto& t : workers) t.join();
  ASSERT_EQ(deliveries().size(), static_cast<std::size_t>(kWorkers * kResults));
  // A missing key starts at 0, which is the first number each worker sends.
  std::map<std::string, int> next;
  for (const auto& d : deliveries()) {
    EXPECT_EQ(d.thread, std::this_thread::get_id());
    const std::string id = d.payload["callbackId"];
    // Order is checked for each id by itself; runs from different workers may interleave freely.
    ASSERT_EQ(d.payload["message"], next[id]) << id;
    ++next[id];
  }
}

TEST_F(ViewControllerTest, ABackgroundReplyAfterTheControllerEndsIsDropped) {
  // Not drained here: the reply must find the controller gone.
  controller_->didReceiveScriptMessage(msg("late", "Echo", "fromWorker").dump());
  // The reply is still on its way from the worker or waiting in the main queue. Nothing has been
  // drained, so it cannot have been delivered.
  controller_.reset();  // the plugin lives on in the worker's closure
  // The view went with the controller, so the pointer is cleared and no longer dangles.
  view_ = nullptr;
  // Once the worker has ended its reply is in the queue for certain, which makes the count of 1
  // below exact.
  dispatcher_->joinWorkers();
  EXPECT_EQ(dispatcher_->drainMain(), 1);  // ran, and found no controller
}

TEST_F(ViewControllerTest, BackgroundRepliesReachThePage) {
  call(msg("bg", "Echo", "fromWorker"));
  // The drain inside call may come before the worker has posted its reply. Joining first and then
  // draining again makes the delivery certain.
  dispatcher_->joinWorkers();
  dispatcher_->drainMain();
  ASSERT_EQ(deliveries().size(), 1u);
  EXPECT_EQ(deliveries()[0].payload["message"], "worker");
}

}  // namespace

namespace {

// The same path on the platform runtime: plugin work on the global queue,
// delivery by the main run loop.
TEST(ViewControllerPlatformTest, BackgroundRunnerResultsArriveOnTheMainRunLoopInOrder) {
  TempDir dir;
  dir.write("config.json", R"({"plugins": {"Echo": "EchoClass"}})");
  shell::PluginRegistry registry;
  EchoCounters counters;
  // The counters are declared before the controller and so outlive the plugins it holds.
  registry.registerClass("EchoClass", [&] { return std::make_shared<Echo>(counters); });
  FakeWebView* view = nullptr;
  shell::ShellEnvironment env;
  env.makeWebView = [&](shell::WebViewDelegate&, const shell::WebViewOptions&) {
    auto made = std::make_unique<FakeWebView>();
    view = made.get();
    return made;
  };
  env.configPath = dir.path() / "config.json";
  env.registry = &registry;
  env.dispatcher = shell::platformDispatcher();
  auto controller = std::make_shared<shell::ShellViewController>(std::move(env));
  controller->loadViewIfNeeded();
  // Deliveries are pumped by this thread further down, so the test only makes sense on the main
  // thread.
  ASSERT_TRUE(platform::isMainThread());

  constexpr int kJobs = 8;
  constexpr int kResults = 100;
  // Registers j0 to j7 before any job runs, as results for unknown ids are dropped.
  for (int j = 0; j < kJobs; ++j) {
    controller->didReceiveScriptMessage(nlohmann::json{{"callbackId", callbackName('j', j)},
                                                       {"service", "Echo"},
                                                       {"action", "hold"},
                                                       {"args", nlohmann::json::array()}}
                                            .dump());
  }
  const auto context = controller->commandDelegate();
  for (int j = 0; j < kJobs; ++j) {
    // The job holds the delegate through its shared pointer. Jobs may run side by side, which is
    // why each sends on its own id.
    context->runInBackground([context, j] {
      EXPECT_FALSE(platform::isMainThread());
      for (int i = 0; i < kResults; ++i) {
        auto result = PluginResult::messageAsInt(CommandStatus::OK, i);
        // Unset only for the last result, i = 99, so each job closes its own callback and a result
        // sent after that would be lost.
        result.setKeepCallback(i + 1 < kResults);
        context->sendPluginResult(result, callbackName('j', j));
      }
    });
  }
  // 8 + 8 * 100 = 808. Unlike in the fixture test, the answers to the hold calls are not cleared
  // and count here.
  const std::size_t expected = kJobs + kJobs * kResults;  // the holds, then the runs
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Runs the loop in short slices, since deliveries happen only while it runs. The deadline turns
  // a lost result into a failed count instead of an endless wait; steady_clock is used so that a
  // change of the system time cannot shift it.
  while (view->deliveries.size() < expected && std::chrono::steady_clock::now() < deadline) {
    platform::RunLoop::main()->runFor(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(view->deliveries.size(), expected);
  std::map<std::string, int> next;
  for (const auto& d : view->deliveries) {
    EXPECT_EQ(d.thread, std::this_thread::get_id());
    // The answers to the hold calls carry null and no number, so they are left out of the order
    // check.
    if (d.payload["status"] == static_cast<int>(CommandStatus::NoResult)) continue;
    const std::string id = d.payload["callbackId"];
    ASSERT_EQ(d.payload["message"], next[id]) << id;
    // Shows that the flag arrives with the result it was set on: true for 0 to 98, false for 99.
    EXPECT_EQ(d.payload["keepCallback"], next[id] + 1 < kResults);
    ++next[id];
  }
  // Every job must have been seen; the loop above checks only the ids that turned up.
  EXPECT_EQ(next.size(), static_cast<std::size_t>(kJobs));
}

}  // namespace

namespace {

// A configuration that cannot be read must not keep the window from opening: the default start
// page is still loaded and calls are still answered.
TEST(ViewControllerConfigTest, ABrokenConfigurationIsLoggedAndEveryCallAnswersAnError) {
  TempDir dir;
  // Valid JSON, but plugins must be a map from service to class, so the whole configuration is
  // refused.
  dir.write("config.json", R"({"plugins": ["not", "a", "map"]})");
  shell::PluginRegistry registry;
  EchoCounters counters;
  registry.registerClass("Echo", [&] { return std::make_shared<Echo>(counters); });
  auto dispatcher = std::make_shared<ManualDispatcher>();
  FakeWebView* view = nullptr;
  shell::ShellEnvironment env;
  env.makeWebView = [&](shell::WebViewDelegate&, const shell::WebViewOptions&) {
    auto made = std::make_unique<FakeWebView>();
    view = made.get();
    return made;
  };
  env.configPath = dir.path() / "config.json";
  env.registry = &registry;
  env.dispatcher = dispatcher;
  // Starts before the controller is built, so the log line is caught whichever step reads the
  // configuration.
  platform::ScopedLogCapture log;
  auto controller = std::make_shared<shell::ShellViewController>(std::move(env));
  controller->loadViewIfNeeded();
  EXPECT_TRUE(log.contains("Configuration not loaded"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->loaded, std::vector<std::string>{"app://bundle/index.html"});

  // The call is well formed and Echo is registered under that very name, so only the absence of a
  // configured plugin can make it fail.
  controller->didReceiveScriptMessage(R"({"callbackId":"e1","service":"Echo","action":"echo","args":[]})");
  dispatcher->drainMain();
  ASSERT_EQ(view->deliveries.size(), 1u);
  EXPECT_EQ(view->deliveries[0].payload["status"], static_cast<int>(CommandStatus::ClassNotFoundException));
  EXPECT_EQ(counters.created, 0);  // registered, but not named by any configuration
}

}  // namespace

namespace {

// Checks the order of precedence: the command line wins over the preference in the file, and with
// neither the idiom stays unspecified.
TEST(ViewControllerConfigTest, TheIdiomComesFromTheCommandLineOrElseTheConfiguration) {
  struct Case {
    const char* preference;  // null: none in the file
    std::optional<std::string> commandLine;
    shell::UserInterfaceIdiom expected;
  };
  // The second case gives both sources with different values, which shows which one wins. An
  // unknown name counts as no setting and does not stop the load.
  const Case cases[] = {
      {"pad", std::nullopt, shell::UserInterfaceIdiom::Pad},
      {"pad", "phone", shell::UserInterfaceIdiom::Phone},
      {nullptr, "pad", shell::UserInterfaceIdiom::Pad},
      {nullptr, std::nullopt, shell::UserInterfaceIdiom::Unspecified},
      {"tablet", std::nullopt, shell::UserInterfaceIdiom::Unspecified},  // logged, left unspecified
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.preference ? c.preference : "-") + " / " + c.commandLine.value_or("-"));
    // The idiom is shared by the whole process, so each case starts from a known value; otherwise
    // a case that sets nothing would see the one before.
    shell::Device::setIdiom(shell::UserInterfaceIdiom::Unspecified);
    TempDir dir;
    // The spelled-out std::string gives both branches the same type, and adding to a null
    // preference is avoided because that branch is taken only when there is one.
    dir.write("config.json", c.preference ? std::string(R"({"preferences": {"DeviceIdiom": ")") + c.preference + "\"}}"
                                          : std::string("{}"));
    shell::ShellEnvironment env;
    env.makeWebView = [](shell::WebViewDelegate&, const shell::WebViewOptions&) {
      return std::make_unique<FakeWebView>();
    };
    env.configPath = dir.path() / "config.json";
    env.deviceIdiom = c.commandLine;
    env.dispatcher = std::make_shared<ManualDispatcher>();
    platform::ScopedLogCapture log;
    auto controller = std::make_shared<shell::ShellViewController>(std::move(env));
    controller->loadViewIfNeeded();
    EXPECT_EQ(shell::Device::currentDevice()->userInterfaceIdiom(), c.expected);
  }
  // Put back so that tests running later in this process do not inherit an idiom.
  shell::Device::setIdiom(shell::UserInterfaceIdiom::Unspecified);
}

}  // namespace

namespace {

// A start page given by path brings its own bundle root: the folder of the real file, not the one
// that holds the link.
TEST(ViewControllerConfigTest, AStartPageLinkIsFollowedToItsRealFolderWhichBecomesTheBundle) {
  TempDir dir;
  dir.write("config.json", "{}");
  dir.write("real/main.html", "<html>");
  dir.write("real/app.js", "//");
  fs::create_directories(dir / "links");
  // The link has another name and another folder than its target, so a root or address taken from
  // the link would show at once.
  fs::create_symlink(dir / "real" / "main.html", dir / "links" / "start.html");
  FakeWebView* view = nullptr;
  fs::path servedRoot;
  shell::ShellEnvironment env;
  env.makeWebView = [&](shell::WebViewDelegate&, const shell::WebViewOptions& options) {
    auto made = std::make_unique<FakeWebView>();
    view = made.get();
    servedRoot = options.bundleRoot;
    return made;
  };
  env.configPath = dir / "config.json";
  // Overrides the start page of the configuration, which is empty here and would give www and
  // index.html.
  env.startPage = dir / "links" / "start.html";
  env.dispatcher = std::make_shared<ManualDispatcher>();
  auto controller = std::make_shared<shell::ShellViewController>(std::move(env));
  controller->loadViewIfNeeded();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(servedRoot, fs::canonical(dir / "real"));
  EXPECT_EQ(controller->commandDelegate()->bundleRoot(), servedRoot);
  // The address uses the name of the target, main.html, since start.html does not exist in the
  // folder being served.
  EXPECT_EQ(view->loaded, std::vector<std::string>{"app://bundle/main.html"});
  // Files next to the real page resolve, so a page that refers to app.js beside it still works
  // when opened through the link.
  EXPECT_TRUE(shell::resolveBundleFile(servedRoot, "app://bundle/app.js"));
}

}  // namespace
