// The printing plugin's actions besides print, from the page call to the
// bytes a scripted port took: one-shot ports from a scripted registry, and
// the connected path through a real device monitor whose port is scripted.
// Expected bytes are written out from the printer languages' command tables;
// where an image is printed, the expectation is the same builder call on an
// image drawn or decoded by the test itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/layouts.h"
#include "bridge/vuva_prnt.h"
#include "platform/clock.h"
#include "platform/image_codec.h"
#include "platform/log.h"
#include "platform/text_image.h"
#include "printer/commands/lumbra_ext.h"
#include "printer/ioport/monitor/lumbra_ext_manager.h"
#include "tests/bridge/plugin_harness.h"
#include "tests/support/hex.h"
#include "tests/support/image_encoding.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_encoding.h"

namespace {

using bridge::Json;
using bridge::VuvaPRNT;
using printer::LumbraExtEmulation;
using shell::CommandStatus;
using tests::toHex;

const char* const kPort = "TCP:10.0.0.7";
const char* const kSuccess = "Success!";
const char* const kNotConnected = "Not connected: Please connect to the printer before sending commands.";

// Vuva Line commands.
const std::string kPartialCut = "0A 1B 64 33";
const std::string kDrawers = "1B 07 14 14 07 1B 07 14 14 1A";  // 200 ms on drawer 1, then drawer 2

// The plugin on a context whose closures the test runs, on a clock that
// stands still (the device monitor's polling stays parked before its first
// round; no write here waits). One-shot ports come from a scripted
// registry; connect() gives the plugin a monitor on a scripted port.
class PrintActions : public ::testing::Test {
 protected:
  PrintActions()
      : clock_(std::make_shared<platform::TestClock>()),
        scopedClock_(clock_),
        plugin_(std::make_shared<VuvaPRNT>()),
        context_(std::make_shared<tests::QueuedContext>()) {
    plugin_->setCommandDelegate(context_);
    plugin_->setPortRegistry(registry_.registry());
  }
  ~PrintActions() override {
    clock_->setAutoAdvance(true);  // lets the polling task run to its stop signal
    if (auto manager = plugin_->printerManager()) manager->disconnect();
  }

  void connect() {
    lanPorts_.emplace(tests::PortScript{});
    auto manager = printer::LumbraExtManager::initWithType(printer::LumbraExtManagerType::PrinterOnly,
                                                           std::string(kPort), std::string("WL"), 10000);
    ASSERT_TRUE(manager->connect());
    plugin_->setPrinterManager(manager);
  }

  // Calls the action as the shell does and runs its closures: the one
  // answer.
  tests::SentResult call(const std::string& action, Json arguments) {
    const std::size_t before = context_->results().size();
    EXPECT_TRUE(plugin_->execute(action, tests::pageCall(action, std::move(arguments))));
    context_->runAll();
    const auto results = context_->results();
    EXPECT_EQ(results.size(), before + 1) << action;
    return results.size() == before + 1 ? results.back() : tests::SentResult{};
  }

  // What the one-shot port and the monitor's port took, in the order of the
  // ports.
  std::string oneShotBytes(std::size_t i = 0) const {
    const auto port = registry_.port(i);
    return port ? toHex(port->written()) : "(no port)";
  }
  // What the monitor's port took since the last look.
  std::string newConnectedBytes() {
    const auto port = lanPorts_ ? lanPorts_->last() : nullptr;
    if (!port) return "(no port)";
    const auto all = port->written();
    const std::size_t from = std::min(connectedSeen_, all.size());
    connectedSeen_ = all.size();
    return toHex(std::vector<std::uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end()));
  }

  std::shared_ptr<platform::TestClock> clock_;
  platform::ScopedClock scopedClock_;
  tests::ScriptedRegistry registry_;
  std::shared_ptr<VuvaPRNT> plugin_;
  std::shared_ptr<tests::QueuedContext> context_;
  std::optional<tests::ScopedScriptedLanPorts> lanPorts_;
  std::size_t connectedSeen_ = 0;
};

// What a Vuva Line builder writes for the document an image action prints.
std::string vuvaLineDocument(const std::function<void(printer::ISCBBuilder&)>& body) {
  const auto b = printer::LumbraExt::createCommandBuilder(LumbraExtEmulation::VuvaLine);
  b->beginDocument();
  body(*b);
  b->endDocument();
  return toHex(b->commands());
}

std::string pngDataUri(const platform::Image& image) {
  return "data:image/png;base64," + tests::base64(tests::encodePng(image));
}

TEST_F(PrintActions, RawTextAndTheDrawersByTheirOptions) {
  struct Case {
    const char* what;
    Json arguments;
    std::string bytes;
  };
  const Case cases[] = {
      // Presence alone counts: false still cuts, 0 still opens the drawers.
      {"cut false", Json::array({kPort, "VuvaLine", {{"text", "Hi\n"}, {"cutReceipt", false}}}),
       "1B 40 48 69 0A " + kPartialCut},
      {"cut null, drawers 0",
       Json::array({kPort, "VuvaLine", {{"text", "Hi"}, {"cutReceipt", nullptr}, {"openCashDrawer", 0}}}),
       "1B 40 48 69 " + kPartialCut + " " + kDrawers},
      {"neither", Json::array({kPort, "VuvaLine", {{"text", "Hi"}}}), "1B 40 48 69"},
      {"Windows-1252, ? for what it cannot hold",
       Json::array({kPort, "VuvaLine", {{"text", "\xC3\xA9\xE2\x82\xAC\xC5\x81\xE2\x98\x95"}}}), "1B 40 E9 80 3F 3F"},
      {"a text that is no text", Json::array({kPort, "VuvaLine", {{"text", 42}, {"cutReceipt", 1}}}),
       "1B 40 " + kPartialCut},
      {"options that are no object", Json::array({kPort, "VuvaLine", "cutReceipt"}), "1B 40"},
      {"no options", Json::array({kPort, "VuvaLine"}), "1B 40"},
      {"EscPos", Json::array({kPort, "EscPos", {{"text", "A"}, {"openCashDrawer", true}}}),
       "1B 40 1D 50 B4 B4 1C 43 31 41 1B 70 30 64 64 1B 70 31 64 64"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const auto result = call("printRawText", c.arguments);
    EXPECT_EQ(result.status, CommandStatus::OK) << c.what;
    EXPECT_EQ(result.message, kSuccess) << c.what;
    EXPECT_EQ(oneShotBytes(i), c.bytes) << c.what;
  }
}

TEST_F(PrintActions, TheDrawerActionPulsesBothDrawersOnThePortItNames) {
  EXPECT_EQ(call("openCashDrawer", Json::array({kPort, "EscPos"})).message, kSuccess);
  EXPECT_EQ(oneShotBytes(), "1B 40 1D 50 B4 B4 1C 43 31 1B 70 30 64 64 1B 70 31 64 64");
  const auto opens = registry_.opens();
  ASSERT_EQ(opens.size(), 1U);
  EXPECT_EQ(opens[0].portName, std::optional<std::string>(kPort));
  EXPECT_EQ(opens[0].portSettings, std::optional<std::string>("escpos"));
  EXPECT_EQ(opens[0].timeoutMillis, 10000U);

  // Without a port name: the connected path, which has no monitor yet.
  EXPECT_EQ(call("openCashDrawer", Json::array({nullptr, "EscPos"})).message, kNotConnected);
  EXPECT_EQ(call("printRawText", Json::array()).message, kNotConnected);
  EXPECT_EQ(registry_.opens().size(), 1U);
}

TEST_F(PrintActions, ARasterReceiptIsTheTextDrawnInMenloAtTheWholeFontSize) {
  const std::string text = "Total 12.50 \xE2\x82\xAC\nThank you";  // the euro sign is drawn, not encoded
  const auto drawn = [&](double size, double width) {
    return platform::imageWithString(text, *platform::Font::fontWithName("Menlo", size), width);
  };
  const auto printedImage = [](const std::optional<platform::Image>& image, bool cut) {
    return vuvaLineDocument([&](printer::ISCBBuilder& b) {
      b.appendBitmap(image ? &*image : nullptr, false);
      if (cut) b.appendCutPaper(printer::SCBCutPaperAction::PartialCutWithFeed);
    });
  };
  const std::string at12 = printedImage(drawn(12, 576), true);
  ASSERT_NE(at12, printedImage(drawn(13, 576), true)) << "the sizes must tell apart";

  struct Case {
    const char* what;
    Json options;
    std::string bytes;
  };
  const Case cases[] = {
      {"size 12.7 draws at 12", {{"text", text}, {"fontSize", 12.7}, {"cutReceipt", false}}, at12},
      {"size as a text", {{"text", text}, {"fontSize", "12.99pt"}, {"cutReceipt", false}}, at12},
      {"the defaults, 25 at 576", {{"text", text}}, printedImage(drawn(25, 576), false)},
      {"a narrow paper", {{"text", text}, {"paperWidth", 100.5}}, printedImage(drawn(25, 100.5), false)},
      {"no text, no image", {{"cutReceipt", true}}, "1B 40 " + kPartialCut},
      {"empty text, no image", {{"text", ""}}, "1B 40"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const auto result = call("printRasterReceipt", Json::array({kPort, "VuvaLine", c.options}));
    EXPECT_EQ(result.message, kSuccess) << c.what;
    EXPECT_EQ(oneShotBytes(i), c.bytes) << c.what;
  }
  // The image is no wider than the paper.
  const auto narrow = drawn(25, 100.5);
  ASSERT_TRUE(narrow);
  EXPECT_LE(narrow->pixelWidth(), 100);
}

TEST_F(PrintActions, NumbersOutOfRangeAnswerAParameterErrorAndWriteNothing) {
  struct Case {
    const char* action;
    Json options;
    const char* message;
  };
  const Case cases[] = {
      {"printRasterReceipt", {{"text", "A"}, {"paperWidth", "1e30"}}, "paperWidth 1e30 is out of range"},
      {"printRasterReceipt", {{"text", "A"}, {"paperWidth", 1e30}}, "paperWidth 1e+30 is out of range"},
      {"printRasterReceipt", {{"text", "A"}, {"paperWidth", "1e999"}}, "paperWidth 1e999 is out of range"},
      {"printRasterReceipt", {{"text", "A"}, {"paperWidth", 4097}}, "paperWidth 4097 is out of range"},
      {"printRasterReceipt", {{"text", "A"}, {"paperWidth", 0}}, "paperWidth 0 is out of range"},
      {"printRasterReceipt", {{"text", "A"}, {"paperWidth", "wide"}}, "paperWidth wide is out of range"},
      {"printRasterReceipt", {{"text", "A"}, {"fontSize", 0.9}}, "fontSize 0.9 is out of range"},
      {"printRasterReceipt", {{"text", "A"}, {"fontSize", 513}}, "fontSize 513 is out of range"},
      {"printRasterReceipt", {{"text", "A"}, {"fontSize", -25}}, "fontSize -25 is out of range"},
      {"printRasterReceipt", {{"text", "A"}, {"fontSize", false}}, "fontSize 0 is out of range"},
      {"printRasterData", {{"uri", "data:,"}, {"paperWidth", "-1e999"}}, "paperWidth -1e999 is out of range"},
      {"printRasterData", {{"uri", "data:,"}, {"paperWidth", 4096.5}}, "paperWidth 4096.5 is out of range"},
  };
  for (const auto& c : cases) {
    const auto result = call(c.action, Json::array({kPort, "VuvaLine", c.options}));
    EXPECT_EQ(result.status, CommandStatus::Error) << c.options.dump();
    EXPECT_EQ(result.message, std::string("Parameter Error: ") + c.message) << c.options.dump();
  }
  EXPECT_TRUE(registry_.opens().empty());

  // The edges that are in range.
  const Json inRange[] = {{{"text", "A"}, {"fontSize", 1}, {"paperWidth", 4096}},
                          {{"text", "A"}, {"fontSize", 512.9}, {"paperWidth", 1}}};
  for (const auto& options : inRange) {
    EXPECT_EQ(call("printRasterReceipt", Json::array({kPort, "VuvaLine", options})).message, kSuccess)
        << options.dump();
  }
}

TEST_F(PrintActions, RasterDataIsTheImageScaledWithDiffusionToTheTruncatedWidth) {
  tests::TempDir bundle("print_actions_bundle");
  const platform::Image photo = tests::photoLike(120, 40);
  const auto png = tests::encodePng(photo);
  bundle.write("img/photo.png", std::string(png.begin(), png.end()));
  context_->setBundleRoot(bundle.path());
  const auto decoded = platform::decodeImage(png);
  ASSERT_TRUE(decoded);
  const auto printedImage = [&](std::int64_t width, bool drawers) {
    return vuvaLineDocument([&](printer::ISCBBuilder& b) {
      b.appendBitmap(&*decoded, true, width, true);
      if (drawers) {
        b.appendPeripheral(printer::SCBPeripheralChannel::No1);
        b.appendPeripheral(printer::SCBPeripheralChannel::No2);
      }
    });
  };
  ASSERT_NE(printedImage(383, false), printedImage(384, false)) << "the widths must tell apart";

  struct Case {
    const char* what;
    Json options;
    std::string bytes;
  };
  const Case cases[] = {
      {"383.9 is 383", {{"uri", pngDataUri(photo)}, {"paperWidth", 383.9}}, printedImage(383, false)},
      {"a bundle file, 576 by default", {{"uri", "app://bundle/img/photo.png"}, {"openCashDrawer", "no"}},
       printedImage(576, true)},
      {"0 is its own width", {{"uri", pngDataUri(photo)}, {"paperWidth", 0}}, printedImage(120, false)},
      {"far below 0 is its own width too", {{"uri", pngDataUri(photo)}, {"paperWidth", -1e30}},
       printedImage(120, false)},
      {"no uri, no image", {{"cutReceipt", 0}}, "1B 40 " + kPartialCut},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const auto result = call("printRasterData", Json::array({kPort, "VuvaLine", c.options}));
    EXPECT_EQ(result.message, kSuccess) << c.what;
    EXPECT_EQ(oneShotBytes(i), c.bytes) << c.what;
  }
}

TEST_F(PrintActions, AnImageThatCannotBeHadAnswersAnImageErrorAndWritesNothing) {
  tests::TempDir bundle("print_actions_bundle");
  tests::TempDir outside("print_actions_outside");
  const auto png = tests::encodePng(tests::checkerboard(8, 8, 2));
  outside.write("logo.png", std::string(png.begin(), png.end()));
  bundle.write("notes.txt", "not an image");
  context_->setBundleRoot(bundle.path());
  const std::string gif = "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";
  const std::string outsideUri = "file://" + (outside.path() / "logo.png").string();
  struct Case {
    std::string uri;
    std::string message;
  };
  const Case cases[] = {
      {outsideUri, "Image Error: " + outsideUri + ": not a regular file inside the bundle"},
      {"app://bundle/notes.txt", "Image Error: app://bundle/notes.txt: not a PNG or JPEG image"},
      {"app://bundle/missing.png", "Image Error: app://bundle/missing.png: not a regular file inside the bundle"},
      {"gopher://user:secret@host/logo.png", "Image Error: gopher://host/logo.png: the scheme is not allowed"},
      {"", "Image Error: : the address has no scheme"},
      {"data:image/png;base64,%%%", "Image Error: data:image/png;base64,%%%: bad base64 data"},
  };
  for (const auto& c : cases) {
    platform::ScopedLogCapture log;
    const auto result = call("printRasterData", Json::array({kPort, "VuvaLine", {{"uri", c.uri}, {"cutReceipt", 1}}}));
    EXPECT_EQ(result.status, CommandStatus::Error) << c.uri;
    EXPECT_EQ(result.message, c.message) << c.uri;
    EXPECT_TRUE(log.contains("printRasterData")) << c.uri;
  }
  const auto result = call("printRasterData", Json::array({kPort, "VuvaLine", {{"uri", gif}}}));
  EXPECT_EQ(result.message.get<std::string>().find("Image Error: data:image/gif;base64,"), 0U) << result.message;
  EXPECT_NE(result.message.get<std::string>().find(": not a PNG or JPEG image"), std::string::npos) << result.message;
  EXPECT_TRUE(registry_.opens().empty());
}

TEST_F(PrintActions, TheFixedVuvaLineActionsGoToTheConnectedPath) {
  struct Case {
    const char* action;
    Json arguments;
    std::string bytes;
  };
  const std::string qr = "1B 1D 79 53 30 02 1B 1D 79 53 31 02 1B 1D 79 53 32 06";  // model 2, level Q, cell 6
  const Case cases[] = {
      // The text alone: no document start, no cut.
      {"printRawData", Json::array({"\xC3\xA9"}), "E9"},
      {"printRawData", Json::array({"\xC5\x81"}), "3F"},
      {"printRawData", Json::array({kPort}), toHex(std::vector<std::uint8_t>(kPort, kPort + 12))},
      {"printRawData", Json::array(), ""},
      // Without arguments: centred, code page 1252, a unit feed, no QR code.
      {"printData", Json::array(), "1B 40 1B 1D 74 20 1B 52 00 1B 1D 61 31 1B 1E 46 00 1B 49 20 " + kPartialCut},
      // With arguments, the tables' own defaults: left; a present but
      // empty QR code is still printed.
      {"printData", Json::array({nullptr, ""}),
       "1B 40 1B 1D 74 20 1B 52 00 1B 1D 61 30 1B 1E 46 00 1B 49 20 1B 1D 61 31 " + qr +
           " 1B 1D 79 44 31 00 00 00 1B 1D 79 50 1B 1D 61 30 " + kPartialCut},
      {"printData", Json::array({"Hi\xC3\xA9", "Q\xC3\xA9", "right", "UK", "B"}),
       "1B 40 1B 1D 74 20 1B 52 03 1B 1D 61 32 1B 1E 46 01 48 69 E9 1B 49 20 1B 1D 61 31 " + qr +
           " 1B 1D 79 44 31 00 02 00 51 E9 1B 1D 79 50 1B 1D 61 30 " + kPartialCut},
      {"printData", Json::array({"Hi", nullptr, "center"}),
       "1B 40 1B 1D 74 20 1B 52 00 1B 1D 61 31 1B 1E 46 00 48 69 1B 49 20 " + kPartialCut},
      {"printData", Json::array({"Hi", 5}),
       "1B 40 1B 1D 74 20 1B 52 00 1B 1D 61 30 1B 1E 46 00 48 69 1B 49 20 " + kPartialCut},
      {"hardReset", Json::array(), "1B 3F 0A 00"},
      {"activateBlackMarkSensor", Json::array({kPort}),
       "1B 1D 23 2B 31 30 31 30 30 0A 00 1B 1D 23 57 30 30 30 30 30 0A 00"},
      {"cancelBlackMarkSensor", Json::array(), "1B 1D 23 2D 31 30 31 30 30 0A 00 1B 1D 23 57 30 30 30 30 30 0A 00"},
      {"setToDefaultSettings", Json::array(), "1B 1D 23 2A 30 30 30 30 30 0A 00 1B 1D 23 57 30 30 30 30 30 0A 00"},
  };
  // No monitor: every one answers Not connected.
  for (const auto& c : cases) EXPECT_EQ(call(c.action, c.arguments).message, kNotConnected) << c.action;

  connect();
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.action, c.arguments).message, kSuccess) << c.action;
    EXPECT_EQ(newConnectedBytes(), c.bytes) << c.action << " " << c.arguments;
  }
  EXPECT_TRUE(registry_.opens().empty()) << "never a port of their own";
}

TEST_F(PrintActions, ReceiptsAndTicketsArePrintedOnTheConnectedPath) {
  connect();
  // The receipt of an empty document: 103 bytes.
  EXPECT_EQ(call("printReceipt", Json::array({"{}"})).message, kSuccess);
  const std::string receipt = newConnectedBytes();
  const std::string end = "1B 61 01 1B 61 02 0A 1B 64 33";
  EXPECT_EQ(receipt.rfind("1B 40 1B 1D 74 20 1B 52 00 1B 1D 61 30 1B 1E 46 00 0A 0A 1B 61 01 0A", 0), 0U) << receipt;
  EXPECT_EQ(receipt.substr(receipt.size() - std::min(end.size(), receipt.size())), end);
  EXPECT_EQ(tests::hex(receipt).size(), 103U);

  // A document that is no text prints the slip and answers Success: the
  // slip tells the operator.
  const std::string slip =
      toHex(printer::Bytes(bridge::kUnreadableDocumentText.begin(), bridge::kUnreadableDocumentText.end()));
  const Json notTexts[] = {Json::array(), Json::array({Json::object()}), Json::array({nullptr}), Json::array({"[]"})};
  for (const auto& arguments : notTexts) {
    const auto result = call("printTicket", arguments);
    EXPECT_EQ(result.status, CommandStatus::OK) << arguments;
    EXPECT_EQ(result.message, kSuccess) << arguments;
    const std::string ticket = newConnectedBytes();
    EXPECT_EQ(ticket, "1B 40 " + slip + " 1B 61 01 0A 1B 64 32") << arguments;
    EXPECT_EQ(tests::hex(ticket).size(), 81U) << arguments;
  }

  // Texts of the layouts in Windows-1252.
  EXPECT_EQ(call("printTicket", Json::array({R"({"title": "\u0141\u00e9"})"})).message, kSuccess);
  EXPECT_NE(newConnectedBytes().find("3F E9"), std::string::npos);
  EXPECT_TRUE(registry_.opens().empty());
}

}  // namespace
