// The printing plugin's page-action convention, its write paths and its
// emulation names, with the shell's background runner played by a queue the
// test runs and the port registry by scripted ports.

#include "bridge/vuva_prnt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/log.h"
#include "printer/ioport/monitor/lumbra_ext_manager.h"
#include "tests/bridge/plugin_harness.h"
#include "platform/image_codec.h"
#include "printer/commands/lumbra_ext.h"
#include "tests/support/hex.h"
#include "tests/support/image_encoding.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using bridge::Json;
using bridge::VuvaPRNT;
using printer::LumbraExtEmulation;
using shell::CommandStatus;
using tests::PortScript;
using tests::PortStep;
using tests::ScriptedPort;
using tests::toHex;

// The full answer of the connected path when the plugin has no monitor. A print call whose port
// name is missing or null gets it too, because such a call takes that same path.
const char* const kNotConnected = "Not connected: Please connect to the printer before sending commands.";

// A plugin on a context whose closures the test runs, on a test clock.
class PluginTest : public ::testing::Test {
 protected:
  // With autoAdvance true, a sleep moves the test clock on and returns at once. With false, time
  // stands still until a test changes it. The context is set in the body because it is handed to
  // plugin_, which must exist by then.
  explicit PluginTest(bool autoAdvance)
      : clock_(std::make_shared<platform::TestClock>()), scopedClock_(clock_), plugin_(std::make_shared<VuvaPRNT>()) {
    clock_->setAutoAdvance(autoAdvance);
    freshContext();
  }
  // Gives the plugin a new context, without results or closures.
  void freshContext() {
    // A new context also drops the answers of earlier cases, so a loop over cases can still expect
    // exactly one result each time.
    context_ = std::make_shared<tests::QueuedContext>();
    plugin_->setCommandDelegate(context_);
  }
  // Runs every closure and gives the one result sent.
  tests::SentResult onlyResult() {
    // The closures must run before the results are read, since the plugin answers from inside
    // them.
    context_->runAll();
    const auto results = context_->results();
    EXPECT_EQ(results.size(), 1U);
    // EXPECT_EQ does not stop the test, so an empty list needs its own way out: back() on an empty
    // vector is undefined.
    return results.empty() ? tests::SentResult{} : results.back();
  }
  // Calls the action as the shell does, and gives the one result sent.
  tests::SentResult call(const std::string& action, Json arguments) {
    // A true return says only that the action was accepted. Its outcome arrives later, through the
    // queued closure that onlyResult runs.
    EXPECT_TRUE(plugin_->execute(action, tests::pageCall(action, std::move(arguments))));
    return onlyResult();
  }
  static std::shared_ptr<const printer::Bytes> job(printer::Bytes bytes) {
    return std::make_shared<const printer::Bytes>(std::move(bytes));
  }

  // The order of these members matters. scopedClock_ is built from clock_, and the plugin is
  // created once the test clock is in place and destroyed before that clock is taken away again.
  std::shared_ptr<platform::TestClock> clock_;
  platform::ScopedClock scopedClock_;
  std::shared_ptr<tests::QueuedContext> context_;
  std::shared_ptr<VuvaPRNT> plugin_;
};

// One-shot ports come from a scripted registry; sleeps pass at once.
class PrintingPlugin : public PluginTest {
 protected:
  // A test that sets up nothing itself thus starts with ports that follow a default script and are
  // not refused.
  PrintingPlugin() : PluginTest(true) { freshRegistry({}); }
  // A new context and a new registry whose ports follow the script.
  tests::ScriptedRegistry& freshRegistry(const PortScript& script, bool refuse = false) {
    // The context is replaced first because the probe below is set on it; a later freshContext
    // would lose the probe. The returned reference is good until the next call, which destroys
    // this registry.
    freshContext();
    registry_ = std::make_unique<tests::ScriptedRegistry>();
    registry_->script = script;
    registry_->refuse = refuse;
    plugin_->setPortRegistry(registry_->registry());
    // The probe's value is kept in each result as probed, so a test can tell how many ports had
    // been released when the answer was sent.
    context_->probe = [registry = registry_.get()] { return registry->releaseCount(); };
    return *registry_;
  }
  tests::ScriptedRegistry& registry() { return *registry_; }

  std::unique_ptr<tests::ScriptedRegistry> registry_;
};

// Each case sends one job on the one-shot path and checks three things: nothing is answered before
// the closure runs, one final answer follows, and an opened port has been released by then.
TEST_F(PrintingPlugin, EveryOneShotOutcomeHasItsAnswerAndReleasesThePortFirst) {
  struct Case {
    const char* what;
    PortScript script;
    bool refuse;
    CommandStatus status;
    std::string message;
  };
  // Builds a script that throws at one step. A port exception is answered with a fixed text ending
  // in "(PortException)", while a foreign one is answered with its own text, so the two need
  // separate cases.
  auto throwing = [](PortStep step, bool foreign = false) {
    PortScript s;
    s.throwAt = step;
    s.foreignException = foreign;
    return s;
  };
  PortScript offlineAtBegin;
  offlineAtBegin.offlineAtBegin = true;
  PortScript offlineAtEnd;
  offlineAtEnd.offlineAtEnd = true;
  PortScript takesNothing;
  // The port accepts zero bytes at each offer, so the job never advances and ends by timing out.
  // The clock moves by itself here, so this takes no real waiting. The answer lacks
  // "(PortException)", which tells it apart from a write that throws.
  takesNothing.take = [](int, std::uint32_t) { return 0U; };
  const std::string foreign = std::string("Printer Error: ") + ScriptedPort::kForeign;
  const Case cases[] = {
      {"written", {}, false, CommandStatus::OK, "Success!"},
      {"no port", {}, true, CommandStatus::Error, "Fail to Open Port: "},
      {"offline at begin", offlineAtBegin, false, CommandStatus::Error,
       "Printer Error: Printer is offline (BeginCheckedBlock)"},
      {"nothing taken", takesNothing, false, CommandStatus::Error, "Printer Error: Write port timed out"},
      {"offline at end", offlineAtEnd, false, CommandStatus::Error,
       "Printer Error: Printer is offline (EndCheckedBlock)"},
      {"begin throws", throwing(PortStep::Begin), false, CommandStatus::Error,
       "Printer Error: Write port timed out (PortException)"},
      {"write throws", throwing(PortStep::Write), false, CommandStatus::Error,
       "Printer Error: Write port timed out (PortException)"},
      {"end throws", throwing(PortStep::End), false, CommandStatus::Error,
       "Printer Error: Write port timed out (PortException)"},
      {"begin throws something else", throwing(PortStep::Begin, true), false, CommandStatus::Error, foreign},
      {"write throws something else", throwing(PortStep::Write, true), false, CommandStatus::Error, foreign},
  };
  for (const auto& c : cases) {
    // Each case needs its own registry, or the releases of earlier cases would be counted in this
    // one.
    tests::ScriptedRegistry& registry = freshRegistry(c.script, c.refuse);
    platform::ScopedLogCapture log;

    plugin_->sendCommand(job({'H', 'i', '\n'}), std::string("TCP:10.0.0.7"), "", 10000, "cb");
    EXPECT_EQ(context_->results().size(), 0U) << c.what;
    // Opening, writing, releasing and answering share a single closure, so one run completes the
    // job.
    EXPECT_EQ(context_->runAll(), 1) << c.what;
    const auto results = context_->results();
    ASSERT_EQ(results.size(), 1U) << c.what;
    EXPECT_EQ(results[0].callbackId, "cb");
    EXPECT_EQ(results[0].status, c.status) << c.what;
    EXPECT_EQ(results[0].message, c.message) << c.what;
    EXPECT_FALSE(results[0].keepCallback) << c.what;
    // A refused open yields no port, so there is nothing to release and the probe is not checked.
    if (c.refuse) {
      EXPECT_TRUE(registry.releases().empty()) << c.what;
    } else {
      EXPECT_EQ(registry.releases(), std::vector<int>{1}) << c.what;
      EXPECT_EQ(results[0].probed, 1) << c.what << ": the port is released before the answer";
    }
    // The text of a foreign exception must reach the log as well as the page.
    if (c.message == foreign) {
      EXPECT_TRUE(log.contains(ScriptedPort::kForeign)) << c.what;
    }
  }
}

// The page's time out is a 64-bit number but the port takes 32 unsigned bits, so the upper half is
// dropped. 2^32 + 10000 becomes 10000, and -1 becomes 0xFFFFFFFF, the longest time out that fits.
TEST_F(PrintingPlugin, TheOneShotPathOpensWithTheLowThirtyTwoBitsOfTheTimeOut) {
  const std::int64_t timeouts[] = {10000, 5000, (std::int64_t{1} << 32) + 10000, -1};
  const std::uint32_t expected[] = {10000, 5000, 10000, 0xFFFFFFFFU};
  for (std::size_t i = 0; i < std::size(timeouts); ++i) {
    plugin_->sendCommand(job({}), std::string("TCP:10.0.0.7"), "escpos", timeouts[i], "cb");
  }
  // The four jobs are queued first and run together, so this also relies on the ports being opened
  // in the order the jobs were sent.
  context_->runAll();
  const auto opens = registry().opens();
  // Stops here on a wrong count, since the loop uses the index of each open to read expected and
  // timeouts.
  ASSERT_EQ(opens.size(), std::size(timeouts));
  for (std::size_t i = 0; i < opens.size(); ++i) {
    EXPECT_EQ(opens[i].timeoutMillis, expected[i]) << timeouts[i];
    EXPECT_EQ(opens[i].portName, std::optional<std::string>("TCP:10.0.0.7"));
    EXPECT_EQ(opens[i].portSettings, std::optional<std::string>("escpos"));
  }
}

// No write step may appear between begin and end: an empty job still checks the printer through
// the block but offers the port no bytes.
TEST_F(PrintingPlugin, AnEmptyJobBeginsAndEndsTheBlockAndWritesNothing) {
  plugin_->sendCommand(job({}), std::string("TCP:10.0.0.7"), "", 10000, "cb");
  EXPECT_EQ(onlyResult().message, "Success!");
  EXPECT_EQ(registry().port()->steps(), "begin end");
}

TEST_F(PrintingPlugin, ALowerCaseBluetoothNameSettlesBeforeTheBlock) {
  // Taken before the job is sent, so the difference below is purely the time the plugin let pass
  // on the test clock before it began the block.
  const platform::TimePoint start = platform::now();
  plugin_->sendCommand(job({'x'}), std::string("bt:x"), "", 10000, "cb");
  context_->runAll();
  const auto calls = registry().port()->calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().step, PortStep::Begin);
  // The name is written "bt:" in small letters, so the wait must not depend on the case of the
  // prefix. The test clock makes the 200 ms exact.
  EXPECT_EQ(calls.front().at - start, 200ms);
}

// The overload without a port name uses the plugin's monitor. Even with none set, the refusal goes
// through a queued closure and is not sent from within the call, and no one-shot port is opened in
// its place.
TEST_F(PrintingPlugin, WithoutAMonitorTheConnectedPathAnswersNotConnected) {
  plugin_->sendCommand(job({'x'}), "cb");
  EXPECT_EQ(context_->queued(), 1U);
  context_->runAll();
  const auto results = context_->results();
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(results[0].status, CommandStatus::Error);
  EXPECT_EQ(results[0].message, kNotConnected);
  EXPECT_TRUE(registry().opens().empty());
}

// Building and writing are separate closures: the first turns the list into bytes and queues the
// second, which opens the port. Running them one at a time shows that no port is opened and no
// answer sent while the job is still being built.
TEST_F(PrintingPlugin, PrintBuildsTheJobInOneClosureAndWritesItInAnother) {
  const Json list = Json::parse(R"([{"appendInternational":"UK"}, {"appendEncoding":"Windows-1252"},
                                    {"append":"€5\n"}, {"appendCutPaper":null}])");
  ASSERT_TRUE(plugin_->execute("print", tests::pageCall("print", Json::array({"TCP:10.0.0.7", "VuvaLine", list}))));
  EXPECT_EQ(context_->queued(), 1U);
  ASSERT_TRUE(context_->runOne());
  EXPECT_TRUE(registry().opens().empty());
  EXPECT_TRUE(context_->results().empty());
  EXPECT_EQ(context_->queued(), 1U);
  ASSERT_TRUE(context_->runOne());
  EXPECT_EQ(context_->queued(), 0U);

  const auto results = context_->results();
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(results[0].message, "Success!");
  // 1B 40 begins the document and 1B 52 03 selects the UK set. The encoding sends no bytes itself
  // but makes the euro sign 80, followed by 35 for "5" and 0A for the line feed. The last four
  // bytes, 0A 1B 64 33, come from the cut, which brings a line feed of its own.
  EXPECT_EQ(toHex(registry().port()->written()), "1B 40 1B 52 03 80 35 0A 0A 1B 64 33");
}

// The arguments are port name, emulation and command list. A missing or null port name means the
// connected path. A value of another type, such as 9100, still takes the one-shot path but is
// passed on as no name, so the open is tried and fails.
TEST_F(PrintingPlugin, PrintChoosesThePathAndSettingsByItsArguments) {
  struct Case {
    const char* what;
    Json arguments;
    bool opens;
    std::optional<std::string> portName;
    std::string settings;
    std::string message;
  };
  const Json list = Json::array({Json{{"append", "A"}}});
  const Case cases[] = {
      {"no arguments", Json::array(), false, {}, "", kNotConnected},
      {"a null port name", Json::array({nullptr, "EscPos", list}), false, {}, "", kNotConnected},
      {"EscPos", Json::array({"TCP:10.0.0.7", "EscPos", list}), true, "TCP:10.0.0.7", "escpos", "Success!"},
      {"VuvaPRNT", Json::array({"BT:x", "VuvaPRNT", list}), true, "BT:x", "Portable;l", "Success!"},
      {"vuvaprnt", Json::array({"BT:x", "vuvaprnt", list}), true, "BT:x", "", "Success!"},
      {"a numeric port name", Json::array({9100, "VuvaLine", list}), true, std::nullopt, "", "Fail to Open Port: "},
      {"an object as port name", Json::array({Json::object(), "VuvaLine", list}), true, std::nullopt, "",
       "Fail to Open Port: "},
  };
  for (const auto& c : cases) {
    tests::ScriptedRegistry& registry = freshRegistry({});
    EXPECT_EQ(call("print", c.arguments).message, c.message) << c.what;
    const auto opens = registry.opens();
    ASSERT_EQ(opens.size(), c.opens ? 1U : 0U) << c.what;
    // For the connected path the message and the absence of an open are the whole check; opens[0]
    // does not exist.
    if (!c.opens) continue;
    EXPECT_EQ(opens[0].portName, c.portName) << c.what;
    EXPECT_EQ(opens[0].portSettings, std::optional<std::string>(c.settings)) << c.what;
    EXPECT_EQ(opens[0].timeoutMillis, 10000U) << c.what;
  }
}

// The name picks the command language of the job. "vuvaline" gives the same bytes as "VuvaLine"
// because an unknown name falls back to it. EscPos differs from EscPosMobile by the extra 1D 50 B4
// B4 after the reset. In the raster case each 41 belongs to a command and not to the text.
TEST_F(PrintingPlugin, PrintBuildsInTheEmulationOfItsName) {
  // Document start and end of each language, around one "A".
  struct Case {
    const char* name;
    const char* bytes;
  };
  const Case cases[] = {
      {"VuvaLine", "1B 40 41"},
      {"vuvaline", "1B 40 41"},
      {"EscPos", "1B 40 1D 50 B4 B4 1C 43 31 41"},
      {"EscPosMobile", "1B 40 1C 43 31 41"},
      // Raster only: the text itself prints nothing.
      {"VuvaGraphic", "1B 2A 72 41 1B 2A 72 50 30 00 1B 2A 72 45 31 00 1B 2A 72 42"},
  };
  for (const auto& c : cases) {
    tests::ScriptedRegistry& registry = freshRegistry({});
    call("print", Json::array({"TCP:10.0.0.7", c.name, Json::parse(R"([{"append":"A"}])")}));
    // A null port would mean that nothing was opened, and the next line reads through it.
    ASSERT_TRUE(registry.port()) << c.name;
    EXPECT_EQ(toHex(registry.port()->written()), c.bytes) << c.name;
  }
}

// One bad entry gives up the whole job. The text before the image is not printed either, because
// the list is built completely before a port is opened; the log names the entry that failed.
TEST_F(PrintingPlugin, AnImageThatCannotBeReadWritesNothing) {
  platform::ScopedLogCapture log;
  const Json list = Json::parse(R"([{"append":"before\n"}, {"appendBitmap":"gopher://host/logo.png"},
                                    {"append":"after\n"}])");
  const auto result = call("print", Json::array({"TCP:10.0.0.7", "VuvaLine", list}));
  EXPECT_EQ(result.status, CommandStatus::Error);
  EXPECT_EQ(result.message, "Image Error: gopher://host/logo.png: the scheme is not allowed");
  EXPECT_TRUE(registry().opens().empty());
  EXPECT_TRUE(log.contains("appendBitmap"));
}

TEST_F(PrintingPlugin, BundleImagesComeFromTheShellsBundleFolderUnlessThePluginNamesOne) {
  tests::TempDir bundle("vuva_prnt_bundle");
  tests::TempDir elsewhere("vuva_prnt_elsewhere");
  const platform::Image logo = tests::checkerboard(16, 8, 4);
  const auto png = tests::encodePng(logo);
  bundle.write("img/logo.png", std::string(png.begin(), png.end()));
  const Json list = Json::parse(R"([{"appendBitmap":"app://bundle/img/logo.png"}])");

  // The same image, decoded from the same file, through the same builder call.
  const auto decoded = platform::decodeImage(png);
  ASSERT_TRUE(decoded);
  // The arguments of appendBitmap here must stay equal to what the plugin passes for an entry that
  // holds nothing but a path. If those defaults change, this call has to change with them.
  const auto expected = printer::LumbraExt::createCommandBuilder(LumbraExtEmulation::VuvaLine);
  expected->beginDocument();
  expected->appendBitmap(&*decoded, false, 576, false, printer::SCBBitmapConverterRotation::Normal);
  expected->endDocument();

  // Only the shell's folder is set at this point, so the success below shows that the plugin uses
  // it when it has none of its own.
  context_->setBundleRoot(bundle.path());
  EXPECT_EQ(call("print", Json::array({"TCP:10.0.0.7", "VuvaLine", list})).message, "Success!");
  EXPECT_EQ(toHex(registry().port()->written()), toHex(expected->commands()));

  struct Case {
    const char* what;
    std::filesystem::path shellRoot;
    std::filesystem::path pluginRoot;
  };
  // In the second case the shell's folder does hold the image and the plugin's does not. The
  // refusal shows that a plugin folder replaces the shell's and that there is no falling back to
  // it.
  const Case refused[] = {{"no folder at all", {}, {}}, {"the plugin's folder first", bundle.path(), elsewhere.path()}};
  for (const auto& c : refused) {
    freshRegistry({});
    // freshRegistry has just made a new context, so the shell's folder must be set again. The
    // plugin is the same one throughout, so its folder is overwritten for each case too.
    context_->setBundleRoot(c.shellRoot);
    plugin_->setBundleRoot(c.pluginRoot);
    const auto result = call("print", Json::array({"TCP:10.0.0.7", "VuvaLine", list}));
    EXPECT_EQ(result.status, CommandStatus::Error) << c.what;
    // rfind from position 0 tests for a prefix. The reason after the path is left open, as it may
    // differ between the two cases.
    EXPECT_EQ(result.message.get<std::string>().rfind("Image Error: app://bundle/img/logo.png: ", 0), 0U)
        << c.what << ": " << result.message;
    EXPECT_TRUE(registry().opens().empty()) << c.what;
  }
}

// The same text is printed before and after the encoding is chosen. Before, both the accented
// letter and the cup become 3F. After it, the letter has a code, E9, while the cup is still 3F.
// The replacement character U+FFFD also prints as 3F, so unencodable text does not fail the job.
TEST_F(PrintingPlugin, TextsOutsideTheEncodingPrintWithQuestionMarks) {
  const Json list = Json::parse(R"([{"append":"Caf\u00e9 \u2615\n"}, {"appendEncoding":"Windows-1252"},
                                    {"append":"Caf\u00e9 \u2615\n"}, {"append":"\ufffd"}])");
  const auto result = call("print", Json::array({"TCP:10.0.0.7", "VuvaLine", list}));
  EXPECT_EQ(result.message, "Success!");
  EXPECT_EQ(toHex(registry().port()->written()), "1B 40 43 61 66 3F 20 3F 0A 43 61 66 E9 20 3F 0A 3F");
}

// The connected path borrows the port of a real device monitor; its port is a
// scripted one, handed out as a negotiated LAN port. The clock stands still,
// so the monitor's polling task stays parked before its first round.
class ConnectedPath : public PluginTest {
 protected:
  ConnectedPath() : PluginTest(false) {}
  ~ConnectedPath() override {
    // Lets the polling task run to its stop signal.
    clock_->setAutoAdvance(true);
    // The clock must already be moving here, because the polling task sleeps on it and could not
    // reach its stop signal otherwise. A test that set no monitor has nothing to disconnect.
    if (auto manager = plugin_->printerManager()) manager->disconnect();
  }

  // A monitor whose port follows the script, connected and made the
  // plugin's; null when it did not connect.
  std::shared_ptr<printer::LumbraExtManager> connect(const PortScript& script) {
    // The scripted ports must be in place before connect(), which opens the monitor's port. A
    // second call replaces those of the case before.
    ports_.emplace(script);
    auto manager = printer::LumbraExtManager::initWithType(printer::LumbraExtManagerType::PrinterOnly,
                                                           std::string("TCP:10.0.0.7"), std::string("WL"), 10000);
    if (!manager->connect()) return nullptr;
    plugin_->setPrinterManager(manager);
    // Set on the current context, so a test that wants a fresh one must ask for it before
    // connecting. Asking about the current thread works because the test itself runs the closures.
    context_->probe = [manager] { return manager->lock().isHeldByCurrentThread() ? 1 : 0; };
    return manager;
  }
  tests::SentResult write(const printer::Bytes& bytes) {
    plugin_->sendCommand(job(bytes), "cb");
    return onlyResult();
  }

  std::optional<tests::ScopedScriptedLanPorts> ports_;
};

// The port takes part of each offer, so the job needs more than one write and the lock can be
// checked during each of them.
TEST_F(ConnectedPath, TheJobHoldsTheMonitorsLockAndLetsGoBeforeTheAnswer) {
  std::shared_ptr<printer::LumbraExtManager> manager;
  std::vector<bool> heldWhileWriting;
  PortScript script;
  // The script needs the monitor, which does not exist until connect() returns, so the closure
  // holds a reference to the variable that is filled in below.
  script.take = [&](int, std::uint32_t offered) {
    heldWhileWriting.push_back(manager->lock().isHeldByCurrentThread());
    // Of 6 bytes offered it takes 6 / 2 + 1 = 4, and of the remaining 2 it takes 2 / 2 + 1 = 2.
    // The added one keeps each step above zero, so the job always ends.
    return offered / 2 + 1;
  };
  manager = connect(script);
  ASSERT_TRUE(manager);
  const auto result = write({'H', 'e', 'l', 'l', 'o', '\n'});
  EXPECT_EQ(result.status, CommandStatus::OK);
  EXPECT_EQ(result.message, "Success!");
  EXPECT_EQ(result.probed, 0) << "the lock is let go of before the answer";
  EXPECT_EQ(heldWhileWriting, (std::vector<bool>{true, true}));
  const auto port = ports_->last();
  EXPECT_EQ(toHex(port->written()), "48 65 6C 6C 6F 0A");
  // A write is noted as offset+offered: the first offers 6 bytes from 0, the second goes on at 4
  // with the 2 left over.
  EXPECT_EQ(port->steps(), "status begin write@0+6 write@4+2 end");
  // The port stays open: it is the monitor's.
  EXPECT_EQ(manager->port(), port);
}

// A job that fails at the begin, the write or the end of the block must still release the
// monitor's lock, or later jobs and the polling task would be shut out.
TEST_F(ConnectedPath, FailuresOfTheJobLeaveTheLockFree) {
  struct Case {
    const char* what;
    PortScript script;
    std::string message;
  };
  PortScript offline;
  offline.offlineAtBegin = true;
  PortScript portFailure;
  portFailure.throwAt = PortStep::End;
  PortScript foreign;
  foreign.throwAt = PortStep::Write;
  foreign.foreignException = true;
  const Case cases[] = {
      {"offline", offline, "Printer Error: Printer is offline (BeginCheckedBlock)"},
      {"port failure", portFailure, "Printer Error: Write port timed out (PortException)"},
      {"foreign exception", foreign, std::string("Printer Error: ") + ScriptedPort::kForeign},
  };
  for (const auto& c : cases) {
    freshContext();
    auto manager = connect(c.script);
    ASSERT_TRUE(manager) << c.what;
    const auto result = write({'x'});
    EXPECT_EQ(result.status, CommandStatus::Error) << c.what;
    EXPECT_EQ(result.message, c.message) << c.what;
    EXPECT_EQ(result.probed, 0) << c.what;
    // The probe speaks only for the thread that ran the job. Taking the lock from another thread
    // shows that it is really free.
    std::thread other([&] {
      EXPECT_TRUE(manager->lock().tryLock()) << c.what;
      manager->lock().unlock();
    });
    other.join();
    // The fixture's destructor disconnects just the plugin's current monitor, so each case ends
    // its own. The clock runs for the disconnect and is then stopped again, so that the next
    // monitor's polling task stays parked.
    clock_->setAutoAdvance(true);
    manager->disconnect();
    clock_->setAutoAdvance(false);
  }
}

// The monitor is set but was never connected, so it has no port to borrow. The answer differs from
// kNotConnected, which is for a plugin without a monitor.
TEST_F(ConnectedPath, AMonitorWithoutAnOpenPortAsksToReconnect) {
  plugin_->setPrinterManager(printer::LumbraExtManager::initWithType(
      printer::LumbraExtManagerType::PrinterOnly, std::string("TCP:10.0.0.7"), std::string(""), 10000));
  const auto result = write({'x'});
  EXPECT_EQ(result.status, CommandStatus::Error);
  EXPECT_EQ(result.message, "Fail to Open Port: Please re-connect to the printer");
}

// Exposes the action convention with a body that throws.
class ThrowingPlugin : public VuvaPRNT {
 public:
  // Registering the name makes the action reachable through execute(), in the same way the page
  // reaches the plugin's own actions.
  ThrowingPlugin() { addAction("explode", &ThrowingPlugin::explode); }
  void explode(const shell::InvokedCommand& command) {
    // The body goes through runAction, so it runs in the queued closure, and it is there that the
    // exception must be turned into an answer.
    runAction(command, [](VuvaPRNT&, const shell::InvokedCommand&) { throw std::length_error("too long a job"); });
  }
};

TEST_F(PrintingPlugin, AnActionWhoseBodyThrowsAnswersWithTheReason) {
  auto plugin = std::make_shared<ThrowingPlugin>();
  plugin->setCommandDelegate(context_);
  platform::ScopedLogCapture log;
  // Still true, although the body will throw: the body has not run yet.
  ASSERT_TRUE(plugin->execute("explode", tests::pageCall("explode", Json::array())));
  // The closure keeps the plugin alive after the shell lets go of it.
  plugin.reset();
  EXPECT_EQ(context_->runAll(), 1);
  const auto results = context_->results();
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(results[0].status, CommandStatus::Error);
  // The reason is the bare text of the exception, without the "Printer Error: " that failed writes
  // carry.
  EXPECT_EQ(results[0].message, "too long a job");
  EXPECT_TRUE(log.contains("too long a job"));
}

// Names must match exactly: a different case, a trailing space or a value that is not a string
// gives VuvaLine with empty settings. The number 4 is not taken as the number of an emulation, and
// an array is not searched for a name inside it.
TEST(EmulationNames, NumbersAndPortSettings) {
  struct Case {
    Json name;
    LumbraExtEmulation emulation;
    const char* settings;
  };
  const Case cases[] = {
      {"VuvaPRNT", LumbraExtEmulation::VuvaPRNT, "Portable;l"},
      {"VuvaPRNTL", LumbraExtEmulation::VuvaPRNTL, "Portable;l"},
      {"VuvaLine", LumbraExtEmulation::VuvaLine, ""},
      {"VuvaGraphic", LumbraExtEmulation::VuvaGraphic, ""},
      {"EscPos", LumbraExtEmulation::EscPos, "escpos"},
      {"EscPosMobile", LumbraExtEmulation::EscPosMobile, "mini"},
      {"VuvaDotImpact", LumbraExtEmulation::VuvaDotImpact, ""},
      {"vuvaprnt", LumbraExtEmulation::VuvaLine, ""},
      {"ESCPOS", LumbraExtEmulation::VuvaLine, ""},
      {"EscPos ", LumbraExtEmulation::VuvaLine, ""},
      {"", LumbraExtEmulation::VuvaLine, ""},
      {4, LumbraExtEmulation::VuvaLine, ""},
      {nullptr, LumbraExtEmulation::VuvaLine, ""},
      {Json::array({"EscPos"}), LumbraExtEmulation::VuvaLine, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VuvaPRNT::getEmulation(&c.name), c.emulation) << c.name.dump();
    EXPECT_EQ(VuvaPRNT::getPortSettingsOption(&c.name), c.settings) << c.name.dump();
  }
  // A null pointer stands for an argument that was not given and gets the same fallback as an
  // unknown name.
  EXPECT_EQ(VuvaPRNT::getEmulation(nullptr), LumbraExtEmulation::VuvaLine);
  EXPECT_EQ(VuvaPRNT::getPortSettingsOption(nullptr), "");
}

TEST(PrintingPluginState, TheEventChannelIsOneForAllPlugins) {
  auto first = std::make_shared<VuvaPRNT>();
  auto second = std::make_shared<VuvaPRNT>();
  // The id is static, so it is set without an instance and outlives both plugins. A test that
  // depends on it must set it first.
  VuvaPRNT::setEventCallbackId("VuvaPRNT.events.7");
  EXPECT_EQ(VuvaPRNT::eventCallbackId(), "VuvaPRNT.events.7");
  // The monitor, unlike the event id, belongs to each plugin, and setting the id does not create
  // one.
  EXPECT_EQ(first->printerManager(), nullptr);
  EXPECT_EQ(second->printerManager(), nullptr);
}

}  // namespace
