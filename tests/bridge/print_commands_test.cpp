/*
 * Runs JSON command lists through bridge::appendCommands and compares what reaches the printer
 * builder. With callsOf, a recording builder turns the calls into text, so a wrong default or a
 * wrong order shows up as a string difference. With bytesOf, the same interpreter drives a builder
 * of a chosen emulation and the finished bytes are compared. The image tests add a fetcher that
 * answers by URI prefix and notes what it was asked for. Two tests give one builder a second list,
 * to show that the encoding and the once-only log notes start afresh with each interpreter call.
 */
#include "bridge/print_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "printer/commands/lumbra_ext.h"
#include "tests/support/hex.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/recording_builder.h"

namespace {

using bridge::Json;
using printer::LumbraExtEmulation;
using tests::hex;
using tests::toHex;

// Puts "; " between entries only, so two calls read "a; b" and an empty vector gives "". An
// expected text of "" therefore means that the list made no call at all.
std::string joined(const std::vector<std::string>& calls) {
  std::string s;
  for (const auto& c : calls) {
    if (!s.empty()) s += "; ";
    s += c;
  }
  return s;
}

// The builder calls a list makes.
std::string callsOf(const std::string& list, const bridge::ImageFetcher& source = {}) {
  // A new builder for each list, so that no calls carry over from one case to the next.
  tests::RecordingBuilder builder;
  const Json commands = Json::parse(list);
  // With the default argument, source is an empty std::function. Bitmap elements then take the
  // path without a fetcher, which the last entries of the case table rely on.
  bridge::appendCommands(builder, &commands, source);
  return joined(builder.calls());
}

// Builds a whole document, so the result also holds what beginDocument and endDocument add. With
// VuvaLine a list that yields nothing still gives "1B 40", and expected values have to include
// such bytes.
printer::Bytes bytesOf(LumbraExtEmulation emulation, const std::string& list) {
  const auto builder = printer::LumbraExt::createCommandBuilder(emulation);
  const Json commands = Json::parse(list);
  builder->beginDocument();
  bridge::appendCommands(*builder, &commands);
  builder->endDocument();
  return builder->commands();
}

TEST(PrintCommands, ListOfAnInternationalSetAnEncodingATextAndACut) {
  const printer::Bytes bytes =
      bytesOf(LumbraExtEmulation::VuvaLine,
              R"([{"appendInternational":"UK"}, {"appendEncoding":"Windows-1252"}, {"append":"€5\n"},
                  {"appendCutPaper":null}])");
  // 1B 40 opens the document and 1B 52 03 selects the UK set. The text gives 80 for the euro sign
  // in Windows-1252, 35 for "5" and 0A for the JSON escape \n. The remaining bytes come from the
  // cut, whose null picks type 3, and the document's end.
  EXPECT_EQ(toHex(bytes), "1B 40 1B 52 03 80 35 0A 0A 1B 64 33");
}

// A list and the exact joined text of the calls it must make. Both pointers refer to string
// literals, which live as long as the program, so the table owns nothing.
struct CallCase {
  const char* list;
  const char* calls;
};

// One element each, unless the case is about several.
const CallCase kCallCases[] = {
    // The first held key in the fixed order wins; null counts as held; keys
    // keep their case.
    {R"([{"appendCutPaper":null,"append":"a"}])", "appendData(61)"},
    {R"([{"appendBitmap":"x","appendInternational":"US"}])", "appendInternational(0)"},
    {R"([{"enableMultiple":true,"appendCharacterSpace":3}])", "appendCharacterSpace(3)"},
    {R"([{"appendCutPaper":null}])", "appendCutPaper(3)"},
    {R"([{"AppendCutPaper":null}])", ""},
    {R"([{"data":"x"}, 5, "append", null, [], {}])", ""},
    {R"([])", ""},
    // Names, with their defaults.
    {R"([{"appendInternational":"uk"}])", "appendInternational(0)"},
    {R"([{"appendCodePage":"CP1252"},{"appendCodePage":"cp1252"},{"appendCodePage":null}])",
     "appendCodePage(25); appendCodePage(20); appendCodePage(20)"},
    {R"([{"appendFontStyle":"B"},{"appendFontStyle":1}])", "appendFontStyle(1); appendFontStyle(0)"},
    {R"([{"appendCutPaper":"FullCut"},{"appendCutPaper":"fullcut"}])", "appendCutPaper(0); appendCutPaper(3)"},
    {R"([{"appendBlackMark":null},{"appendBlackMark":"Invalid"}])", "appendBlackMark(1); appendBlackMark(0)"},
    {R"([{"openCashDrawer":2},{"openCashDrawer":"2"},{"openCashDrawer":1},{"openCashDrawer":null}])",
     "appendPeripheral(1,200); appendPeripheral(1,200); appendPeripheral(0,200); appendPeripheral(0,200)"},
    // Integers and flags.
    {R"([{"appendLineFeed":"3"},{"appendUnitFeed":12.7},{"appendLineSpace":-4},{"appendCharacterSpace":true}])",
     "appendLineFeed(3); appendUnitFeed(12); appendLineSpace(-4); appendCharacterSpace(1)"},
    {R"([{"appendLineFeed":5000000000},{"appendLineFeed":"x"},{"appendLineFeed":[1]}])",
     "appendLineFeed(2147483647); appendLineFeed(0); appendLineFeed(0)"},
    {R"([{"enableEmphasis":"0"},{"enableEmphasis":"T"},{"enableInvert":2},{"enableUnderline":null}])",
     "appendEmphasis(false); appendEmphasis(true); appendInvert(true); appendUnderLine(false)"},
    // Texts: styled forms wrap the text; a number prints as it is shown; a
    // text of another kind gives no bytes but the command still runs.
    {R"([{"appendEmphasis":"E"}])", "appendEmphasis(true); appendData(45); appendEmphasis(false)"},
    {R"([{"appendInvert":"I"}])", "appendInvert(true); appendData(49); appendInvert(false)"},
    {R"([{"appendUnderline":"U"}])", "appendUnderLine(true); appendData(55); appendUnderLine(false)"},
    {R"([{"append":2.5},{"append":2}])", "appendData(32 2E 35); appendData(32)"},
    {R"([{"append":true},{"append":null},{"append":{"a":1}}])", "appendData(); appendData(); appendData()"},
    {R"([{"appendEmphasis":"€"}])", "appendEmphasis(true); appendData(3F); appendEmphasis(false)"},
    // Positions and alignment, with and without data.
    {R"([{"appendAbsolutePosition":100,"data":"x"}])", "appendAbsolutePosition(100); appendData(78)"},
    {R"([{"appendAbsolutePosition":"100"}])", "appendAbsolutePosition(100)"},
    {R"([{"appendAlignment":"center","data":"x"}])", "appendAlignment(1); appendData(78); appendAlignment(0)"},
    {R"([{"appendAlignment":"Center"},{"appendAlignment":" center"},{"appendAlignment":1}])",
     "appendAlignment(1); appendAlignment(0); appendAlignment(0)"},
    // Tab lists: null appends nothing, [] is still a call, non-numbers drop.
    {R"([{"appendHorizontalTabPosition":null}])", ""},
    {R"([{"appendHorizontalTabPosition":[]}])", "appendHorizontalTabPosition([])"},
    {R"([{"appendHorizontalTabPosition":[8,"x",16.5,null,-2]}])", "appendHorizontalTabPosition([8,16,-2])"},
    {R"([{"appendHorizontalTabPosition":8}])", ""},
    // Magnified text and magnification.
    {R"([{"appendMultiple":"W"}])", "appendMultiple(2,2); appendData(57); appendMultiple(1,1)"},
    {R"([{"appendMultiple":"W","width":0,"height":"3"}])", "appendMultiple(2,3); appendData(57); appendMultiple(1,1)"},
    {R"([{"enableMultiple":true}])", "appendMultiple(1,1)"},
    {R"([{"enableMultiple":"yes","width":3}])", "appendMultiple(3,1)"},
    {R"([{"enableMultiple":false,"width":3,"height":3}])", "appendMultiple(1,1)"},
    // Logos.
    {R"([{"appendLogo":5}])", "appendLogo(0,5)"},
    {R"([{"appendLogo":5,"logoSize":"DoubleWidth"}])", "appendLogo(1,5)"},
    {R"([{"appendLogo":"7","logoSize":null}])", "appendLogo(0,7)"},
    // Barcodes: defaults, a held 0 height, every parameter, placements.
    {R"([{"appendBarcode":"123"}])", "appendBarcodeData(31 32 33,6,1,40,false)"},
    {R"([{"appendBarcode":"123","height":0}])", "appendBarcodeData(31 32 33,6,1,0,false)"},
    {R"([{"appendBarcode":"123","BarcodeSymbology":"Code93","BarcodeWidth":"Mode1","height":"80","hri":"Y"}])",
     "appendBarcodeData(31 32 33,7,0,80,true)"},
    {R"([{"appendBarcode":"1","barcodeSymbology":"Code93","BarcodeWidth":"mode1"}])", "appendBarcodeData(31,6,1,40,false)"},
    {R"([{"appendBarcode":"1","absolutePosition":0}])",
     "appendBarcodeDataWithAbsolutePosition(31,6,1,40,false,40); appendAbsolutePosition(40); "
     "appendBarcodeData(31,6,1,40,false)"},
    {R"([{"appendBarcode":"1","alignment":"right"}])",
     "appendAlignment(2); appendBarcodeData(31,6,1,40,false); appendAlignment(0)"},
    // QR codes.
    {R"([{"appendQrCode":"A"}])", "appendQrCodeData(41,0,3,4)"},
    {R"([{"appendQrCode":"A","QrCodeModel":"No2","QrCodeLevel":"L","cell":0}])", "appendQrCodeData(41,1,0,4)"},
    {R"([{"appendQrCode":"A","cell":"6"}])", "appendQrCodeData(41,0,3,6)"},
    {R"([{"appendQrCode":"A","absolutePosition":0}])",
     "appendQrCodeDataWithAbsolutePosition(41,0,3,4,40); appendAbsolutePosition(40); appendQrCodeData(41,0,3,4)"},
    {R"([{"appendQrCode":"A","absolutePosition":12}])",
     "appendQrCodeDataWithAbsolutePosition(41,0,3,4,12); appendAbsolutePosition(12); appendQrCodeData(41,0,3,4)"},
    {R"([{"appendQrCode":"A","alignment":"right"}])",
     "appendAlignment(2); appendQrCodeData(41,0,3,4); appendAlignment(0)"},
    {R"([{"appendQrCode":"A","alignment":"right","absolutePosition":12}])",
     "appendQrCodeDataWithAbsolutePosition(41,0,3,4,12); appendAbsolutePosition(12); appendQrCodeData(41,0,3,4)"},
    {R"([{"appendQrCode":"A","absolutePosition":null}])",
     "appendQrCodeDataWithAbsolutePosition(41,0,3,4,40); appendAbsolutePosition(40); appendQrCodeData(41,0,3,4)"},
    // An image without a source: the builder is asked with no image.
    {R"([{"appendBitmap":"app://bundle/logo.png"}])", "appendBitmap(0x0,0,true)"},
    {R"([{"appendBitmap":"x","alignment":"center"}])", "appendAlignment(1); appendBitmap(0x0,0,false); appendAlignment(0)"},
};

TEST(PrintCommands, EachCommandMakesItsBuilderCalls) {
  platform::ScopedLogCapture quiet;
  // EXPECT lets the loop go on after a mismatch, and the streamed list tells which case failed,
  // since they all share this one line. The left side is a std::string, so the texts are compared
  // by content, not by pointer.
  for (const CallCase& c : kCallCases) EXPECT_EQ(callsOf(c.list), c.calls) << c.list;
}

TEST(PrintCommands, ByteListsAndRawForms) {
  // Numbers keep their low eight bits: 256 becomes 00 and -1 becomes FF. The first 1B 40 is the
  // document's start, the second is the list's own 27 and 64.
  EXPECT_EQ(toHex(bytesOf(LumbraExtEmulation::VuvaLine, R"([{"appendBytes":[27,64]},{"appendBytes":[256,-1]}])")),
            "1B 40 1B 40 00 FF");
  // An empty list and a string in place of a list both add nothing, which leaves just the
  // document's start.
  EXPECT_EQ(toHex(bytesOf(LumbraExtEmulation::VuvaLine, R"([{"appendBytes":[]},{"appendRawBytes":"1B"}])")), "1B 40");
  // The graphic language drops text and plain bytes, never the raw forms.
  EXPECT_EQ(toHex(bytesOf(LumbraExtEmulation::VuvaGraphic,
                          R"([{"append":"a"},{"appendRaw":"b"},{"appendBytes":[2]},{"appendRawBytes":[1,300]}])")),
            "1B 2A 72 41 1B 2A 72 50 30 00 1B 2A 72 45 31 00 62 01 2C 1B 2A 72 42");
}

// The encoding makes no builder call of its own. It shows only in the bytes of later texts, so
// these checks read it from one euro sign: 3F, a question mark, where the encoding lacks it, and
// 80 in Windows-1252.
TEST(PrintCommands, TheEncodingStartsAsAsciiOnEveryCall) {
  platform::ScopedLogCapture quiet;
  const std::string euro = R"({"append":"€"})";
  EXPECT_EQ(callsOf("[" + euro + "]"), "appendData(3F)");
  EXPECT_EQ(callsOf(R"([{"appendEncoding":"Windows-1252"},)" + euro + "]"), "appendData(80)");
  // A null encoding is not the same as no encoding command: it gives 80, as Windows-1252 does, not
  // the 3F of the starting state.
  EXPECT_EQ(callsOf(R"([{"appendEncoding":null},)" + euro + "]"), "appendData(80)");
  // The latest encoding command counts, so going back to US-ASCII brings the replacement back.
  EXPECT_EQ(callsOf(R"([{"appendEncoding":"Windows-1252"},{"appendEncoding":"US-ASCII"},)" + euro + "]"),
            "appendData(3F)");
  // One interpreter call does not leave its encoding to the next.
  tests::RecordingBuilder builder;
  // Shift-JIS holds this character as the two bytes 93 FA, which cannot be mistaken for the single
  // replacement byte expected from the second list.
  const Json first = Json::parse(R"([{"appendEncoding":"Shift-JIS"},{"append":"日"}])");
  const Json second = Json::parse(R"([{"append":"日"}])");
  // Both lists go to the same builder on purpose. If the encoding were kept there, the second text
  // would come out as 93 FA too.
  bridge::appendCommands(builder, &first);
  bridge::appendCommands(builder, &second);
  EXPECT_EQ(joined(builder.calls()), "appendData(93 FA); appendData(3F)");
}

TEST(PrintCommands, ReplacedCharactersAreCountedAndLoggedOncePerJob) {
  platform::ScopedLogCapture log;
  tests::RecordingBuilder builder;
  const Json list = Json::parse(R"([{"append":"a€b"},{"append":"€€"},{"appendAlignment":"centre"},
                                    {"appendAlignment":"centre"},{"nothing":1},{"nothing":2}])");
  const auto outcome = bridge::appendCommands(builder, &list);
  // One from the first text and two from the second. Characters are counted, not bytes: a euro
  // sign takes three bytes in UTF-8, so a count by bytes would give 9.
  EXPECT_EQ(outcome.replacedCharacters, 3u);
  EXPECT_FALSE(outcome.imageFailure);
  // An unknown alignment name still makes its call, with 0, each time it occurs; only the log note
  // is limited to one. The two elements without a command key make no call.
  EXPECT_EQ(joined(builder.calls()), "appendData(61 3F 62); appendData(3F 3F); appendAlignment(0); appendAlignment(0)");
  // Reads the log anew on each use, so a count taken after the second job covers the lines of
  // both.
  const auto count = [&](const std::string& fragment) {
    const auto lines = log.lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(fragment) != l.npos; });
  };
  EXPECT_EQ(count("append: characters that US-ASCII cannot hold"), 1);
  EXPECT_EQ(count("no alignment is named \"centre\""), 1);
  EXPECT_EQ(count("without a command key"), 1);
  // A second job logs its own notes again.
  bridge::appendCommands(builder, &list);
  // The capture is never emptied, so 2 is the first job's line plus one new one. A total of 1
  // would mean that the memory of notes already logged outlived its job.
  EXPECT_EQ(count("no alignment is named \"centre\""), 2);
}

// Each name differs, so dropping repeated notes would not help here: without a separate cap the
// log would grow with the list.
TEST(PrintCommands, AHugeListLogsABoundedNumberOfLines) {
  platform::ScopedLogCapture log;
  Json list = Json::array();
  // The double braces make an object with one key, such as {"appendAlignment":"name0"}, and not an
  // array of two strings.
  for (int i = 0; i < 1000; ++i) list.push_back({{"appendAlignment", "name" + std::to_string(i)}});
  tests::RecordingBuilder builder;
  bridge::appendCommands(builder, &list);
  // The cap applies to log lines alone; all 1000 elements still reach the builder.
  EXPECT_EQ(builder.calls().size(), 1000u);
  EXPECT_LE(log.lines().size(), 40u);
}

TEST(PrintCommands, AbsentOrNonListCommandsAppendNothing) {
  platform::ScopedLogCapture quiet;
  tests::RecordingBuilder builder;
  bridge::appendCommands(builder, nullptr);
  // The object holds a valid command, so this also shows that a lone command outside a list is not
  // run as a list of one. The second value is a JSON null, a different case from the null pointer
  // passed above.
  const Json object = Json::parse(R"({"append":"a"})"), null = nullptr;
  bridge::appendCommands(builder, &object);
  bridge::appendCommands(builder, &null);
  EXPECT_TRUE(builder.calls().empty());
}

// -- images --------------------------------------------------------------------

class ImageCommands : public ::testing::Test {
 protected:
  // Gives a fetcher with three answers: "good:" yields a 16x8 image, "none:" neither an image nor
  // an error, and anything else an error text. The lambda holds this, so the fetcher must not be
  // used after the fixture is gone.
  bridge::ImageFetcher source() {
    return [this](const std::string& uri) {
      // Noted before the answer is chosen, so refused URIs are in the list as well.
      asked.push_back(uri);
      // Searching backwards from position 0 can match only at the very start, which makes this a
      // prefix test.
      if (uri.rfind("good:", 0) == 0)
        return bridge::ImageFetch{std::make_shared<platform::Image>(tests::checkerboard(16, 8, 4)), ""};
      if (uri.rfind("none:", 0) == 0) return bridge::ImageFetch{};
      return bridge::ImageFetch{nullptr, "the scheme is not allowed"};
    };
  }
  // One entry for each request, in order, so a repeated or skipped fetch shows. GoogleTest builds
  // a new fixture for each test, so it starts empty.
  std::vector<std::string> asked;
  platform::ScopedLogCapture log;
};

TEST_F(ImageCommands, AFetchedImageIsPlacedWithItsParameters) {
  tests::RecordingBuilder builder;
  const Json list = Json::parse(R"([
      {"appendBitmap":"good:a"},
      {"appendBitmap":"good:b","width":8,"bothScale":true,"absolutePosition":0},
      {"appendBitmap":"good:c","width":0,"alignment":"right","rotation":"Right90","diffusion":true}])");
  const auto outcome = bridge::appendCommands(builder, &list, source());
  EXPECT_FALSE(outcome.imageFailure);
  EXPECT_EQ(asked, (std::vector<std::string>{"good:a", "good:b", "good:c"}));
  // 576 wide and, without bothScale, as high as the image; then 8 wide with
  // the aspect kept, at 40; then the image's own size turned.
  EXPECT_EQ(joined(builder.calls()),
            "appendBitmap(576x8,0,true); appendBitmap(8x4,40,true); "
            "appendAlignment(2); appendBitmap(8x16,0,false); appendAlignment(0)");
}

TEST_F(ImageCommands, AFailedFetchIsReportedAndStopsTheList) {
  tests::RecordingBuilder builder;
  const Json list = Json::parse(R"([{"append":"a"},{"appendBitmap":"ftp://u:p@host/x.png"},{"append":"b"}])");
  const auto outcome = bridge::appendCommands(builder, &list, source());
  // ASSERT ends the test here on failure, because the next lines dereference imageFailure.
  ASSERT_TRUE(outcome.imageFailure);
  // The index is the element's place in the whole list, counted from 0, so the text before it
  // counts too.
  EXPECT_EQ(outcome.imageFailure->index, 1u);
  EXPECT_EQ(outcome.imageFailure->uri, "ftp://u:p@host/x.png");
  EXPECT_EQ(outcome.imageFailure->reason, "the scheme is not allowed");
  // What came before the failure stays in the builder, while the later "b", which would be
  // appendData(62), is never appended.
  EXPECT_EQ(joined(builder.calls()), "appendData(61)");
  EXPECT_TRUE(log.contains("appendBitmap"));
}

TEST_F(ImageCommands, ASourceWithoutImageOrErrorPrintsNoImage) {
  tests::RecordingBuilder builder;
  const Json list = Json::parse(R"([{"appendBitmap":"none:"},{"appendBitmap":5}])");
  const auto outcome = bridge::appendCommands(builder, &list, source());
  // A URI that is no text is asked for as an empty one, which the source
  // refuses.
  ASSERT_TRUE(outcome.imageFailure);
  // Index 1 shows that the "none:" element was not taken as a failure and that the list went on
  // past it.
  EXPECT_EQ(outcome.imageFailure->index, 1u);
  EXPECT_EQ(outcome.imageFailure->uri, "");
  EXPECT_EQ(asked, (std::vector<std::string>{"none:", ""}));
  // The one call belongs to "none:", which reaches the builder as an image of size 0x0. The
  // refused element adds no call.
  EXPECT_EQ(joined(builder.calls()), "appendBitmap(0x0,0,true)");
}

// The bytes differ between emulations, so the test asks only that the list adds something to an
// empty document. It shows that the builders accept these commands, not that their output is
// right.
TEST(PrintCommands, EveryEmulationTakesAWholeList) {
  platform::ScopedLogCapture quiet;
  const std::string list = R"([{"appendCodePage":"CP1252"},{"appendEncoding":"Windows-1252"},
      {"appendAlignment":"center","data":"Shop"},{"appendHorizontalTabPosition":[8,24]},
      {"appendEmphasis":"Café\t2\t9.50\n"},{"appendBarcode":"{BA1","BarcodeSymbology":"Code128","hri":true},
      {"appendQrCode":"https://example.test","cell":5,"alignment":"center"},{"openCashDrawer":1},
      {"appendCutPaper":"PartialCutWithFeed"}])";
  // The emulations are reached by casting 1 to 7, so a value added outside that range is not
  // covered until these bounds change.
  for (int e = 1; e <= 7; ++e) {
    const auto bytes = bytesOf(static_cast<LumbraExtEmulation>(e), list);
    // The "[]" document holds just what the start and end add, so a greater size means that the
    // commands themselves produced bytes. The streamed number names the emulation that failed.
    EXPECT_GT(bytes.size(), bytesOf(static_cast<LumbraExtEmulation>(e), "[]").size()) << e;
  }
}

}  // namespace
