// The receipt and ticket layouts, as documents and the bytes a Vuva Line
// printer receives for them. The expected bytes are written out from the
// command tables of the printer language, not taken from the builder.

#include "bridge/layouts.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/log.h"
#include "printer/commands/lumbra_ext.h"
#include "tests/support/hex.h"
#include "tests/support/recording_builder.h"

namespace {

using tests::hex;
using tests::toHex;

// The hex of ASCII text.
std::string ascii(std::string_view text) { return toHex(printer::Bytes(text.begin(), text.end())); }

// Pieces of hex, joined.
std::string bytes(std::initializer_list<std::string> pieces) {
  std::string s;
  for (const auto& p : pieces) {
    // An empty piece must not add a separator, since a doubled space would make the text differ
    // from the output of toHex.
    if (p.empty()) continue;
    if (!s.empty()) s += ' ';
    s += p;
  }
  return s;
}

enum class Layout { Receipt, Ticket };

// Sends the layout through the real Vuva Line builder and returns its bytes as hex, so a test sees
// both the order of the commands and their encoding.
std::string printed(Layout layout, std::optional<std::string_view> document) {
  const auto builder = printer::LumbraExt::createCommandBuilder(printer::LumbraExtEmulation::VuvaLine);
  if (layout == Layout::Receipt)
    bridge::appendReceipt(*builder, document);
  else
    bridge::appendTicket(*builder, document);
  return toHex(builder->commands());
}

// Records the builder calls instead of encoding them. This shows what the bytes hide:
// endDocument() adds no bytes, so only here can a test tell whether a document was ended.
std::string callsOf(Layout layout, std::string_view document) {
  tests::RecordingBuilder builder;
  if (layout == Layout::Receipt)
    bridge::appendReceipt(builder, document);
  else
    bridge::appendTicket(builder, document);
  std::string s;
  // Both branches of the conditional yield s itself, with the separator added only if something is
  // there already: calls a and b become "a; b".
  for (const auto& c : builder.calls()) (s.empty() ? s : s += "; ") += c;
  return s;
}

// Vuva Line commands.
const std::string kInit = "1B 40";
// The last byte is the printer's number for the page, not the argument of the call:
// appendCodePage(25) in the call tests comes out as 20 here.
const std::string kCodePage1252 = "1B 1D 74 20";
const std::string kLeft = "1B 1D 61 30", kCenter = "1B 1D 61 31";
const std::string kFontA = "1B 1E 46 00", kFontB = "1B 1E 46 01";
const std::string kFeed1 = "1B 61 01", kFeed2 = "1B 61 02";
const std::string kLF = "0A", kTab = "09";
// The printer takes each factor less one: appendMultiple(2,2) sends 01 twice, and
// appendMultiple(1,1) sends 00 twice.
const std::string kDouble = "1B 57 01 1B 68 01", kSingle = "1B 57 00 1B 68 00";
// The last byte is the cut type as an ASCII digit, so appendCutPaper(3) ends in 33 and
// appendCutPaper(2) in 32. The leading 0A is part of the cut, not a line feed call of the layout.
const std::string kPartialCut = "0A 1B 64 33", kFullCut = "0A 1B 64 32";
// Tab stops are a list of columns ended by 00: 07 29 means 7 and 41, 07 22 means 7 and 34. The
// total gets its own stops, and its amount prints at double width.
const std::string kItemTabs = "1B 44 07 29 00", kTotalTabs = "1B 44 07 22 00";
const std::string kHeadings = bytes({ascii("Qty."), kTab, ascii("Description"), kTab, ascii("Amount"), kLF});
// The newline within the text becomes 0A like any other byte, so the slip is a single appendData
// call that prints two lines.
const std::string kSlip = ascii("The string isn't formatted correctly\nRemember to send a stringified JSON");

class Layouts : public ::testing::Test {
 protected:
  // Belongs to the fixture, which is built anew for each test, so a message checked in one test
  // cannot come from another.
  platform::ScopedLogCapture log;
};

// An empty object is a readable document, so no slip is printed. Missing street, country and
// seller print as empty text but keep their line feeds, while a missing company name leaves out
// even its size commands. The total keeps its label and its double-width commands around an empty
// amount; subtotal and tax disappear.
TEST_F(Layouts, AnEmptyReceipt) {
  const std::string expected = bytes({
      kInit, kCodePage1252, "1B 52 00", kLeft, kFontA,
      kLF, kLF, kFeed1, kLF,  // street, country, a feed, seller
      kLeft, kItemTabs, kHeadings, kFeed1,
      ascii("Total"), kTotalTabs, "09 09", kDouble, kSingle, kFeed1,
      kLeft, "1B 49 20", kFeed1, kFeed2, kPartialCut,
  });
  EXPECT_EQ(printed(Layout::Receipt, "{}"), expected);
  // Counts the expected bytes themselves, so a slip in joining the pieces shows up here and not
  // just as a mismatch with the layout.
  EXPECT_EQ(hex(expected).size(), 103u);
}

TEST_F(Layouts, AFullReceipt) {
  // It is 31 bytes long, because the accented letter takes two in UTF-8. That it still fits on the
  // item's line shows that the width is counted in characters, not bytes.
  const std::string d30 = "Caf\xC3\xA9 au lait, large, with milk";  // 30 characters
  const std::string d30hex = bytes({ascii("Caf"), "E9", ascii(" au lait, large, with milk")});
  const std::string document = R"({
    "header": {"company_name": "Vuva Shop", "company_street": "1 Main St", "company_country": "\u00d6sterreich",
               "seller": "\u0141ukasz", "date": "2024-01-02", "time": "10:30", "alignment": "Center",
               "divider": true},
    "body": {"product_list": [
               {"quantity": 1, "description": ")" + d30 + R"(", "amount": "10.00"},
               {"quantity": 2, "description": ")" + d30 + R"(4", "amount": 2.5},
               {"quantity": "3", "description": ")" + d30 + d30 + R"(", "amount": 3},
               {"quantity": 1, "description": "no amount"},
               "not an item"],
             "subtotal": "15.50", "tax": "1.55", "total": "17.05", "divider": 1},
    "footer": {"phone": "555", "fax": "556", "email": "a@b.c", "alignment": "center",
               "notice": {"invert": true, "title": "Notice", "text": "Keep it"}},
    "transaction_id": "T123", "barcode": true, "barcode_type": "QR", "barcode_cell_size": 5,
    "international": "UK", "font": "B"})";
  // A line holds 48 characters. The divider fills it, and the date and time are pushed to its two
  // ends by 48 - 10 - 5 = 33 spaces.
  const std::string dashes = ascii(std::string(48, '-'));
  // The last two entries of product_list leave no bytes: one has no amount, the other is not an
  // object. In the QR commands, 05 is the cell size from the document and 04 00 is the length of
  // "T123", low byte first; a change of the id must change that length too.
  const std::string expected = bytes({
      kInit, kCodePage1252, "1B 52 03", kCenter, kFontB,
      kDouble, ascii("Vuva Shop"), kSingle, kFeed1,
      ascii("1 Main St"), kLF, "D6", ascii("sterreich"), kLF, kFeed1, "3F", ascii("ukasz"), kLF,
      kLeft, ascii("2024-01-02"), ascii(std::string(33, ' ')), ascii("10:30"), kLF, dashes, kLF,
      kItemTabs, kHeadings,
      // 30 characters on the item's line; 31 wrap one onto a line of its
      // own; 60 make two lines and an empty one.
      ascii("1"), kTab, d30hex, kTab, ascii("10.00"), kFeed1,
      ascii("2"), kTab, d30hex, kTab, ascii("2.5"), kFeed1, kTab, ascii("4"), kFeed1,
      ascii("3"), kTab, d30hex, kTab, ascii("3"), kFeed1, kTab, d30hex, kFeed1, kFeed1,
      kFeed1,
      ascii("Subtotal"), "09 09", ascii("15.50"), kLF,
      ascii("Tax"), "09 09", ascii("1.55"), kLF,
      ascii("Total"), kTotalTabs, "09 09", kDouble, ascii("17.05"), kSingle, kFeed1, dashes, kLF,
      kCenter, "1B 49 20",
      ascii("Tel. 555"), kLF, ascii("Fax. 556"), kLF, ascii("Email. a@b.c"), kLF, kFeed1,
      "1B 34", ascii("Notice"), "1B 35", kFeed1, ascii("Keep it"), kFeed2,
      kCenter,
      "1B 1D 79 53 30 02", "1B 1D 79 53 31 00", "1B 1D 79 53 32 05", "1B 1D 79 44 31 00 04 00", ascii("T123"),
      "1B 1D 79 50", kFeed1, ascii("T123"), kLF,
      kPartialCut,
  });
  EXPECT_EQ(printed(Layout::Receipt, document), expected);
  // The log is the only place that explains these losses: the paper shows a bare "?" for the first
  // and nothing at all for the second.
  EXPECT_TRUE(log.contains("seller: characters that Windows-1252 cannot hold print as \"?\""));
  EXPECT_TRUE(log.contains("an item of product_list is a text; it is skipped"));
}

TEST_F(Layouts, UnreadableDocumentsPrintTheSlip) {
  // The slip follows the initialization directly, with no code page, font or alignment. The two
  // layouts differ only in how they feed and cut.
  const std::string receipt = bytes({kInit, kSlip, kLF, kPartialCut});
  const std::string ticket = bytes({kInit, kSlip, kFeed1, kFullCut});
  // That is 2 bytes of initialization, 72 of text, 3 of feed and 4 of cut.
  EXPECT_EQ(hex(ticket).size(), 81u);
  // Covers an absent document, one cut short, valid JSON that is no object (a list, a number, a
  // quoted "{}"), empty text, two objects in a row and a comment inside the braces. Only one
  // object in strict JSON is laid out.
  for (const std::optional<std::string_view> document :
       {std::optional<std::string_view>{}, std::optional<std::string_view>{"{"}, std::optional<std::string_view>{"[1]"},
        std::optional<std::string_view>{"5"}, std::optional<std::string_view>{"\"{}\""},
        std::optional<std::string_view>{""}, std::optional<std::string_view>{"{} {}"},
        std::optional<std::string_view>{"{/*c*/}"}}) {
    SCOPED_TRACE(document ? std::string(*document) : "absent");
    EXPECT_EQ(printed(Layout::Receipt, document), receipt);
    EXPECT_EQ(printed(Layout::Ticket, document), ticket);
  }
  // The receipt's slip is a document; the ticket's is never ended.
  EXPECT_EQ(callsOf(Layout::Receipt, "[]"),
            "beginDocument(); appendData(" + kSlip + "); appendLineFeed(); appendCutPaper(3); endDocument()");
  EXPECT_EQ(callsOf(Layout::Ticket, "[]"),
            "beginDocument(); appendData(" + kSlip + "); appendLineFeed(1); appendCutPaper(2)");
}

TEST_F(Layouts, ReceiptMembersThatChangeTheLines) {
  // Both strings are looked up in the whole call list, so a `lacks` of "37" rules out the quantity
  // 7 anywhere in the receipt. Data appears as hex: 44 is "D", 54 is "T". Texts also work as
  // switches: "yes" asks for a barcode, and as the type "qr" is not matched, neither a barcode nor
  // the plain id comes out; "no" leaves the notice uninverted. The cell size of 9 does not reach
  // the receipt's Code 39, which goes out with 40.
  const struct {
    const char* document;
    const char* contains;
    const char* lacks;
  } cases[] = {
      // A date without a time leaves the line open for the headings.
      {R"({"header": {"date": "D"}})", "appendData(44); appendBytes(1B 44 07 29 00)", "appendData(20 20"},
      // A time without a date is not printed.
      {R"({"header": {"time": "T"}})", "appendAlignment(0); appendBytes(1B 44 07 29 00)", "appendData(54)"},
      // An item without an amount prints nothing, not even its quantity.
      {R"({"body": {"product_list": [{"quantity": 7, "description": "x"}]}})",
       "appendData(41 6D 6F 75 6E 74); appendLineFeed(); appendLineFeed(1); appendData(54 6F 74 61 6C)", "37"},
      // Null members are present and print as empty.
      {R"({"body": {"product_list": [{"quantity": null, "description": null, "amount": null}]}})",
       "appendLineFeed(); appendData(); appendByte(09); appendData(); appendByte(09); appendData(); appendLineFeed(1)",
       ""},
      // Shown values: whole numbers without a fraction, booleans as 1 and 0.
      {R"({"body": {"product_list": [{"quantity": 2.0, "description": 12.5, "amount": true}]}})",
       "appendData(32); appendByte(09); appendData(31 32 2E 35); appendByte(09); appendData(31)", ""},
      // A container that is no object reads as empty; so does a list that
      // is no list.
      {R"({"header": 5, "body": {"product_list": {"quantity": 1}}, "footer": []})",
       "appendData(); appendLineFeed(); appendData(); appendLineFeed(); appendLineFeed(1); appendData(); appendLineFeed()",
       "appendData(31)"},
      // Text members of other kinds print as empty.
      {R"({"header": {"company_name": true, "seller": [1]}})",
       "appendMultiple(2,2); appendData(); appendMultiple(1,1)", ""},
      // The notice is printed when present, even empty; plain title
      // without inversion.
      {R"({"footer": {"notice": {"title": "N", "invert": "no"}}})", "appendData(4E); appendLineFeed(1); appendData()",
       "appendInvert"},
      {R"({"footer": {"notice": null}})", "appendData(); appendLineFeed(1); appendData(); appendLineFeed(2)", ""},
      // The transaction id: plain, Code 39, and a type of another case.
      {R"({"transaction_id": "T1"})", "appendAlignment(1); appendData(54 31); appendLineFeed(); appendCutPaper(3)",
       "Barcode"},
      {R"({"transaction_id": "T1", "barcode": true, "barcode_type": "Code39", "barcode_cell_size": 9})",
       "appendAlignment(1); appendBarcodeData(54 31,4,0,40,true); appendCutPaper(3)", ""},
      {R"({"transaction_id": "T1", "barcode": "yes", "barcode_type": "qr"})", "appendAlignment(1); appendCutPaper(3)",
       "54 31"},
      {R"({"transaction_id": 42, "barcode": false})", "appendData(34 32); appendLineFeed()", ""},
  };
  for (const auto& c : cases) {
    const std::string calls = callsOf(Layout::Receipt, c.document);
    EXPECT_NE(calls.find(c.contains), std::string::npos) << c.document << "\n" << calls;
    // An empty `lacks` must be left out, because find("") matches at position 0 and the check
    // would fail for any receipt.
    if (*c.lacks) {
      EXPECT_EQ(calls.find(c.lacks), std::string::npos) << c.document << "\n" << calls;
    }
  }
  // The capture spans the whole loop, so these messages may come from any case; the "qr" type and
  // the company_name of true cause them.
  EXPECT_TRUE(log.contains("barcode_type qr is neither \"Code39\" nor \"QR\""));
  EXPECT_TRUE(log.contains("company_name is a boolean; it prints as empty"));
}

TEST_F(Layouts, AFullTicket) {
  // A margin is sent as one byte: 300 keeps its low byte, 300 - 256 = 44 or hex 2C, and the text
  // "40" is read as a number, hex 28.
  const std::string document = R"({
    "margin": {"left": 300, "right": "40"}, "font": "B",
    "title": "Concert", "title_font_size": 3, "subtitle": "Hall", "subtitle_font_size": 2,
    "date": "2024-05-06", "space_to_address": 2, "place": "Town", "address": {"street": "Road 1", "city": "City"},
    "type": "VIP", "ticket_id": "A-1", "website": "x.test", "space_to_removable": 4,
    "barcode_left_margin": 2, "type_abbr": "V", "barcode_type": "QR", "barcode_cell_size": 6})";
  // The font is set three times: for the body, the type line and the removable part. Font B makes
  // all three 1, while the empty ticket in the next test shows 0, 1, 0. space_to_address is the
  // feed after the date and space_to_removable the one after the website; the feed of 2 after the
  // city appears in the empty ticket too.
  EXPECT_EQ(callsOf(Layout::Ticket, document),
            "beginDocument(); appendBytes(1B 6C 2C); appendBytes(1B 51 28); appendCodePage(25); appendFontStyle(1); "
            "appendAlignment(0); "
            "appendMultiple(3,3); appendData(" + ascii("Concert") + "); appendMultiple(1,1); appendLineFeed(1); "
            "appendMultiple(2,2); appendData(" + ascii("Hall") + "); appendMultiple(1,1); appendLineFeed(1); "
            "appendData(" + ascii("2024-05-06") + "); appendLineFeed(2); "
            "appendData(" + ascii("Town") + "); appendLineFeed(); appendData(" + ascii("Road 1") + "); appendLineFeed(); "
            "appendData(" + ascii("City") + "); appendLineFeed(2); "
            "appendFontStyle(1); appendData(" + ascii("VIP") + "); appendData(20 2D 20); appendData(" + ascii("A-1") +
            "); appendLineFeed(); appendData(" + ascii("x.test") + "); appendLineFeed(4); appendFontStyle(1); "
            "appendBytes(1B 6C 02); appendData(56); appendLineFeed(); "
            "appendQrCodeData(" + ascii("A-1") + ",1,0,6); appendLineFeed(1); appendData(" + ascii("A-1") +
            "); appendLineFeed(); appendCutPaper(2); endDocument()");
}

TEST_F(Layouts, TicketMembersThatChangeTheLines) {
  // The empty ticket is given from beginDocument to endDocument, so it pins the complete order of
  // calls. Missing sizes and spaces read as 0, giving appendMultiple(0,0) and appendLineFeed(0). A
  // null left margin counts as present and is sent as 00. Unlike the receipt, the ticket passes
  // its cell size on to Code 39, here 70.
  const struct {
    const char* document;
    const char* calls;
  } cases[] = {
      // Margins only when present; the barcode margin always, 0 when missing.
      {R"({})",
       "beginDocument(); appendCodePage(25); appendFontStyle(0); appendAlignment(0); appendMultiple(0,0); "
       "appendData(); appendMultiple(1,1); appendLineFeed(1); appendMultiple(0,0); appendData(); appendMultiple(1,1); "
       "appendLineFeed(1); appendData(); appendLineFeed(0); appendData(); appendLineFeed(); appendData(); "
       "appendLineFeed(); appendData(); appendLineFeed(2); appendFontStyle(1); appendData(); appendData(20 2D 20); "
       "appendData(); appendLineFeed(); appendData(); appendLineFeed(0); appendFontStyle(0); appendBytes(1B 6C 00); "
       "appendData(); appendLineFeed(); appendCutPaper(2); endDocument()"},
      {R"({"margin": {"left": null}, "barcode_left_margin": -1})", "appendBytes(1B 6C 00); appendCodePage(25)"},
      {R"({"ticket_id": "9", "barcode_type": "Code39", "barcode_cell_size": 70})",
       "appendBarcodeData(39,4,0,70,true); appendCutPaper(2)"},
      {R"({"ticket_id": "9", "barcode_type": "qr"})", "appendData(); appendLineFeed(); appendCutPaper(2)"},
  };
  for (const auto& c : cases) {
    const std::string calls = callsOf(Layout::Ticket, c.document);
    EXPECT_NE(calls.find(c.calls), std::string::npos) << c.document << "\n" << calls;
  }
  EXPECT_TRUE(log.contains("barcode_type qr is neither"));
}

TEST_F(Layouts, TicketMarginBytes) {
  const std::string margins = printed(Layout::Ticket, R"({"margin": {"left": 300}})");
  // Searching backwards from position 0 can match only there, so this requires the ticket to start
  // with these bytes, the margin standing before the code page.
  EXPECT_EQ(margins.rfind(bytes({kInit, "1B 6C 2C", kCodePage1252}), 0), 0u) << margins;
  // The removable part sets its own left margin even when barcode_left_margin is missing, so the
  // body's margin does not carry over into it.
  const std::string removable = printed(Layout::Ticket, R"({"type_abbr": "V"})");
  EXPECT_NE(removable.find(bytes({"1B 6C 00", ascii("V"), kLF})), std::string::npos) << removable;
}

}  // namespace
