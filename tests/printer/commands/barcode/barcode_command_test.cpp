/*
 * Compares, byte for byte, what the barcode command appends to a buffer with the output expected
 * in each printer language. The command forms that carry the data as bytes are checked against hex
 * tables, which cover header values, clamped heights, escaped data and refused data. The raster
 * form is cut into rows by split() and compared with the image a barcode builder draws separately.
 * At the end the raster output is also replayed onto paper and read by ZXing-C++, so bars that are
 * wrong in both the command and the builder still show up.
 */
#include "printer/commands/barcode/barcode_command.h"

// Stands ahead of the ZXing includes because a macro only affects headers read after it.
#define ZX_USE_UTF8 1
#include <ZXing/BarcodeFormat.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>
#include <ZXing/Result.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printer/commands/barcode/barcode_image_builder.h"
#include "tests/printer/commands/encoder_cases.h"
#include "tests/support/hex.h"
#include "tests/support/raster_replay.h"

namespace {

using printer::Bytes;
using printer::SCBBarcode;
using printer::SCBBarcodeSymbology;
using printer::SCBBarcodeWidth;
using tests::expectCases;
using tests::hex;
using tests::toHex;

// Copies characters as raw bytes, so escapes such as \x0C work in a literal. A literal converted
// to string_view ends at its first zero byte, which is why data holding 00 is written with hex()
// instead.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
// Takes the left side by value and returns it extended, so calls can be nested and shared prefixes
// such as the settings bytes stay unchanged.
Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Casts without a range check, so the tests can also pass numbers outside the symbology table,
// such as 9.
SCBBarcodeSymbology sym(std::uint64_t n) { return static_cast<SCBBarcodeSymbology>(n); }
// Counts from zero while the case labels count from one: "mode 2" is mode(1) and "mode 9" is
// mode(8).
SCBBarcodeWidth mode(std::uint64_t n) { return static_cast<SCBBarcodeWidth>(n); }

constexpr auto kCode39 = SCBBarcodeSymbology::Code39;
constexpr auto kCode93 = SCBBarcodeSymbology::Code93;
constexpr auto kCode128 = SCBBarcodeSymbology::Code128;

// Vuva ----------------------------------------------------------------------

TEST(SCBBarcode, VuvaFormHeaderDataAndClosingRs) {
  // The header is 1B 62, then the symbology, HRI and mode as ASCII digits, then the height as one
  // raw byte. In the first case Code 39 is number 4 and gives 34, HRI on gives 32, mode(1) gives
  // 32 and height 40 gives 28. Heights are clamped to 1..255, so -7 becomes 01 and 1000 becomes
  // FF. A symbology or mode outside its table is written as 00, not as a digit. Refused data drops
  // the header too and leaves the closing 1E alone.
  expectCases({
      {"Code 39, mode 2, HRI on",
       [](Bytes& b) { SCBBarcode::appendVuva(b, text("123"), kCode39, mode(1), 40, true); },
       "1B 62 34 32 32 28; 31 32 33; 1E"},
      {"HRI off", [](Bytes& b) { SCBBarcode::appendVuva(b, text("123"), kCode39, mode(1), 40, false); },
       "1B 62 34 31 32 28; 31 32 33; 1E"},
      {"height 0", [](Bytes& b) { SCBBarcode::appendVuva(b, text("1"), kCode39, mode(0), 0, false); },
       "1B 62 34 31 31 01; 31; 1E"},
      {"negative height", [](Bytes& b) { SCBBarcode::appendVuva(b, text("1"), kCode39, mode(0), -7, false); },
       "1B 62 34 31 31 01; 31; 1E"},
      {"height 1000", [](Bytes& b) { SCBBarcode::appendVuva(b, text("1"), kCode39, mode(8), 1000, false); },
       "1B 62 34 31 39 FF; 31; 1E"},
      {"UPC-E", [](Bytes& b) { SCBBarcode::appendVuva(b, text("0"), sym(0), mode(0), 1, false); },
       "1B 62 30 31 31 01; 30; 1E"},
      {"Codabar", [](Bytes& b) { SCBBarcode::appendVuva(b, text("A1A"), sym(8), mode(0), 1, false); },
       "1B 62 38 31 31 01; 41 31 41; 1E"},
      {"symbology and mode outside the tables",
       [](Bytes& b) { SCBBarcode::appendVuva(b, text("1"), sym(9), mode(9), 50, false); },
       "1B 62 00 31 00 32; 31; 1E"},
      {"other data passes unchanged",
       [](Bytes& b) { SCBBarcode::appendVuva(b, hex("0D 25 7F"), sym(3), mode(0), 50, false); },
       "1B 62 33 31 31 32; 0D 25 7F; 1E"},
      {"Code 128 converted", [](Bytes& b) { SCBBarcode::appendVuva(b, text("{BA%{1"), kCode128, mode(0), 50, true); },
       "1B 62 36 32 31 32; 41 25 30 25 31; 1E"},
      {"Code 128 set C", [](Bytes& b) { SCBBarcode::appendVuva(b, hex("7B 43 0C 22"), kCode128, mode(0), 50, false); },
       "1B 62 36 31 31 32; 31 32 33 34; 1E"},
      {"Code 128 start alone", [](Bytes& b) { SCBBarcode::appendVuva(b, text("{B"), kCode128, mode(0), 50, false); },
       "1B 62 36 31 31 32; 1E"},
      {"Code 128 without a start", [](Bytes& b) { SCBBarcode::appendVuva(b, text("ABC"), kCode128, mode(0), 50, false); },
       "1E"},
      {"Code 128 unknown escape", [](Bytes& b) { SCBBarcode::appendVuva(b, text("{D12"), kCode128, mode(0), 50, false); },
       "1E"},
      // An RS inside the data would end the barcode early and turn the rest
      // into commands; Code 128 and Code 93 write it as an escape.
      {"RS in the data of a symbology without escapes",
       [](Bytes& b) { SCBBarcode::appendVuva(b, hex("31 1E 1B 07 14 14 07"), kCode39, mode(0), 50, false); },
       "1E"},
      {"RS in Code 93", [](Bytes& b) { SCBBarcode::appendVuva(b, hex("31 1E"), kCode93, mode(0), 50, false); },
       "1B 62 37 31 31 32; 31 25 5E; 1E"},
      {"RS in Code 128 set A", [](Bytes& b) { SCBBarcode::appendVuva(b, hex("7B 41 1E"), kCode128, mode(0), 50, false); },
       "1B 62 36 31 31 32; 25 5E; 1E"},
      {"height 30 is a header byte, not the end",
       [](Bytes& b) { SCBBarcode::appendVuva(b, text("1"), kCode39, mode(0), 30, false); },
       "1B 62 34 31 31 1E; 31; 1E"},
      {"Code 93 converted", [](Bytes& b) { SCBBarcode::appendVuva(b, hex("0D 25 80"), kCode93, mode(0), 50, false); },
       "1B 62 37 31 31 32; 25 4D 25 30 80; 1E"},
  });
}

// Code 128 and Code 93 conversions ------------------------------------------

struct Conversion {
  std::string label;
  Bytes data;
  // An empty string is not the same as none: it stands for data that was accepted but converts to
  // no bytes, such as a start code alone.
  std::optional<std::string> vuva;    // hex, none for refused data
  std::optional<std::string> mobile;  // hex, none for refused data
};

// Turns a refusal into a word that no hex string can equal, so a refusal and an empty conversion
// never compare as the same.
std::string shown(const std::optional<Bytes>& b) { return b ? toHex(*b) : "(refused)"; }
// Parses the table's hex and prints it again, so both sides of a comparison come from toHex() and
// the spacing in the table does not matter.
std::string shown(const std::optional<std::string>& h) { return h ? toHex(hex(*h)) : "(refused)"; }

// Both converters read the same "{" escapes but write different bytes. A control such as 0D in set
// A becomes "%M" (25 4D) for Vuva and stays 0D for mobile; FNC1 becomes "%1" (25 31) for Vuva and
// C1 for mobile. Set C values turn into two ASCII digits in both, so 09 gives 30 39.
TEST(SCBBarcode, Code128ConversionsFollowTheEscapedData) {
  // The refused rows mark the limits of each set. "{Aa" fails because set A has no lower case,
  // while "{A{Sa" passes because the shift lends set B to one byte; a second "a" is back in set A
  // and fails again. In set C 63 (99) is the last digit pair and 64 (100) is refused, and of the
  // function codes FNC1 is accepted where FNC2 is not.
  const std::vector<Conversion> cases = {
      {"set A controls", hex("7B 41 00 0D 1F 41"), "25 40 25 4D 25 5F 41", "00 0D 1F 41"},
      {"percent in A and B", text("{A%{B%"), "25 30 25 30", "25 25"},
      {"DEL in B", hex("7B 42 7F"), "25 35", "7F"},
      {"brace escape", text("{B{{"), "7B", "7B"},
      {"functions in B", text("{B{1{2{3{4"), "25 31 25 32 25 33 25 34", "C1 C2 C3 C4"},
      {"FNC1 in C", text("{C{1"), "25 31", "C1"},
      {"set C values as digit pairs", hex("7B 43 00 09 63"), "30 30 30 39 39 39", "30 30 30 39 39 39"},
      {"set changes and shifts add nothing", text("{Aa"), std::nullopt, std::nullopt},
      {"shift from A to B", text("{A{Sa"), "61", "61"},
      {"A again after the shifted byte", text("{A{Saa"), std::nullopt, std::nullopt},
      {"shift from B to A", hex("7B 42 7B 53 0D 41"), "25 4D 41", "0D 41"},
      {"two shifts", text("{B{S{S"), std::nullopt, std::nullopt},
      {"set C value 100", hex("7B 43 64"), std::nullopt, std::nullopt},
      {"FNC2 in set C", text("{C{2"), std::nullopt, std::nullopt},
      {"trailing brace", text("{BAB{"), std::nullopt, std::nullopt},
      {"no start", text("AB"), std::nullopt, std::nullopt},
      {"empty", Bytes{}, std::nullopt, std::nullopt},
      {"start alone", text("{C"), "", ""},
      {"set change mid-way", hex("7B 43 0C 7B 42 61"), "31 32 61", "31 32 61"},
  };
  // Each row runs through both converters, and in this table they refuse the same inputs; only the
  // bytes of accepted data differ.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(shown(SCBBarcode::parseVuvaCode128Data(c.data)), shown(c.vuva));
    EXPECT_EQ(shown(SCBBarcode::parseEscPosMobileCode128Data(c.data)), shown(c.mobile));
  }
}

TEST(SCBBarcode, Code93ConversionEscapesControlsPercentAndDel) {
  // Controls become "%" and the byte plus 40, "%" itself "%0", DEL "%5";
  // every other byte, the ones past 7F included, stays as it is.
  const struct {
    // Both columns are hex, the input first and then the converted output.
    const char* data;
    const char* text;
  } cases[] = {
      {"00", "25 40"}, {"0D", "25 4D"}, {"1F", "25 5F"}, {"20", "20"}, {"25", "25 30"},
      {"41", "41"},    {"7E", "7E"},    {"7F", "25 35"}, {"80", "80"}, {"FF", "FF"},
      {"41 00 25 42", "41 25 40 25 30 42"},
  };
  // The last row shows that escapes are not escaped again: in 41 00 25 42 the 00 becomes 25 40 and
  // the data's own 25 becomes 25 30, while the "%" that was added for the 00 stays single.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(toHex(SCBBarcode::parseVuvaCode93Data(hex(c.data))), c.text);
  }
  // Empty input gives an empty result; Code 93 has no refusal case here, unlike the Code 128
  // converters.
  EXPECT_TRUE(SCBBarcode::parseVuvaCode93Data({}).empty());
}

// ESC/POS and ESC/POS mobile ------------------------------------------------

TEST(SCBBarcode, EscPosFormSendsTheDataUnchanged) {
  // Each barcode is four commands: 1D 48 for HRI ('0' off, '2' on), 1D 68 for the height, 1D 77
  // for the module width and 1D 6B with the symbology code, a length byte and the data. The nine
  // modes repeat the widths 2, 3, 4, so mode(0), mode(3) and mode(6) all send 02. An unknown mode
  // or symbology sends 00. Code 128 data keeps its "{" escapes and is not checked, so even "AB"
  // without a start goes out.
  expectCases({
      {"Code 93", [](Bytes& b) { SCBBarcode::appendEscPos(b, hex("41 0D"), kCode93, mode(0), 50, false); },
       "1D 48 30; 1D 68 32; 1D 77 02; 1D 6B 48 02 41 0D"},
      {"HRI on, mode 5", [](Bytes& b) { SCBBarcode::appendEscPos(b, text("12"), kCode39, mode(4), 80, true); },
       "1D 48 32; 1D 68 50; 1D 77 03; 1D 6B 45 02 31 32"},
      {"mode 9, clamped heights",
       [](Bytes& b) {
         // Height 0 is raised to 1 and, in the next call, 256 is lowered to 255. One cut to its
         // low byte would have sent 00 instead of FF.
         SCBBarcode::appendEscPos(b, text("1"), sym(5), mode(8), 0, false);
         SCBBarcode::appendEscPos(b, text("1"), sym(2), mode(2), 256, false);
       },
       "1D 48 30; 1D 68 01; 1D 77 04; 1D 6B 46 01 31;"
       "1D 48 30; 1D 68 FF; 1D 77 04; 1D 6B 44 01 31"},
      {"escaped Code 128 is the printer's own form",
       [](Bytes& b) { SCBBarcode::appendEscPos(b, text("{BAB"), kCode128, mode(1), 50, false); },
       "1D 48 30; 1D 68 32; 1D 77 03; 1D 6B 49 04 7B 42 41 42"},
      {"refused Code 128 passes too",
       [](Bytes& b) { SCBBarcode::appendEscPos(b, text("AB"), kCode128, mode(1), 50, false); },
       "1D 48 30; 1D 68 32; 1D 77 03; 1D 6B 49 02 41 42"},
      {"outside the tables", [](Bytes& b) { SCBBarcode::appendEscPos(b, text("1"), sym(9), mode(9), 50, false); },
       "1D 48 30; 1D 68 32; 1D 77 00; 1D 6B 00 01 31"},
      {"UPC-A, EAN-13, Codabar",
       [](Bytes& b) {
         // Empty data still sends the whole command with length 00, which is enough to check the
         // codes. They do not follow the enumeration: sym(1) is 41 and sym(0) is 42, sym(3) is 43
         // and sym(2) is 44, so the code cannot be had by adding a fixed offset to the number.
         SCBBarcode::appendEscPos(b, {}, sym(1), mode(3), 1, false);
         SCBBarcode::appendEscPos(b, {}, sym(3), mode(6), 1, false);
         SCBBarcode::appendEscPos(b, {}, sym(8), mode(7), 1, false);
         SCBBarcode::appendEscPos(b, {}, sym(0), mode(5), 1, false);
       },
       "1D 48 30 1D 68 01 1D 77 02 1D 6B 41 00;"
       "1D 48 30 1D 68 01 1D 77 02 1D 6B 43 00;"
       "1D 48 30 1D 68 01 1D 77 03 1D 6B 47 00;"
       "1D 48 30 1D 68 01 1D 77 04 1D 6B 42 00"},
  });
}

TEST(SCBBarcode, EscPosMobileFormConvertsCode128AndEndsWithLf) {
  // HRI is the raw byte 01 or 00 here, not an ASCII digit, and an LF closes the output. Code 128
  // is converted before its length is taken: 7B 43 7B 31 0C 7B 42 61 is FNC1 and value 12 in set
  // C, then "a" in set B, which gives C1 31 32 61 and length 04 rather than 08. Refused data
  // leaves out only the 1D 6B command; the settings and the LF remain.
  expectCases({
      {"Code 39, HRI on", [](Bytes& b) { SCBBarcode::appendEscPosMobile(b, text("12"), kCode39, mode(0), 50, true); },
       "1D 48 01; 1D 68 32; 1D 77 02; 1D 6B 45 02 31 32; 0A"},
      {"HRI off", [](Bytes& b) { SCBBarcode::appendEscPosMobile(b, text("12"), kCode39, mode(0), 50, false); },
       "1D 48 00; 1D 68 32; 1D 77 02; 1D 6B 45 02 31 32; 0A"},
      {"Code 93 unchanged", [](Bytes& b) { SCBBarcode::appendEscPosMobile(b, hex("0D"), kCode93, mode(2), 9, false); },
       "1D 48 00; 1D 68 09; 1D 77 04; 1D 6B 48 01 0D; 0A"},
      {"Code 128 converted",
       [](Bytes& b) { SCBBarcode::appendEscPosMobile(b, hex("7B 43 7B 31 0C 7B 42 61"), kCode128, mode(0), 50, false); },
       "1D 48 00; 1D 68 32; 1D 77 02; 1D 6B 49 04 C1 31 32 61; 0A"},
      {"Code 128 start alone", [](Bytes& b) { SCBBarcode::appendEscPosMobile(b, text("{B"), kCode128, mode(0), 50, false); },
       "1D 48 00; 1D 68 32; 1D 77 02; 1D 6B 49 00; 0A"},
      {"refused Code 128 keeps the settings and the LF",
       [](Bytes& b) { SCBBarcode::appendEscPosMobile(b, text("{C{2"), kCode128, mode(0), 1000, false); },
       "1D 48 00; 1D 68 FF; 1D 77 02; 0A"},
  });
}

// A one-byte length cannot say 256: such data would be cut short and its
// tail read as commands, so the barcode is left out.
TEST(SCBBarcode, EscPosDataLongerThanItsLengthByteSendsNoBarcode) {
  // 255 is the largest count one length byte can hold, written FF below.
  const Bytes fits(255, '1');
  const Bytes tooLong(256, '1');
  const Bytes settings = hex("1D 48 30 1D 68 32 1D 77 02");
  const Bytes mobileSettings = hex("1D 48 00 1D 68 32 1D 77 02");

  Bytes b;
  // The longest data that fits is sent whole, with the settings in front.
  SCBBarcode::appendEscPos(b, fits, kCode39, mode(0), 50, false);
  EXPECT_EQ(toHex(b), toHex(cat(cat(settings, hex("1D 6B 45 FF")), fits)));
  // The append functions add to what the buffer already holds, so it is emptied before each call.
  b.clear();
  SCBBarcode::appendEscPos(b, tooLong, kCode39, mode(0), 50, false);
  // The plain form drops the settings together with the barcode, so nothing at all is appended.
  EXPECT_TRUE(b.empty()) << toHex(b);

  b.clear();
  SCBBarcode::appendEscPosMobile(b, fits, kCode39, mode(0), 50, false);
  EXPECT_EQ(toHex(b), toHex(cat(cat(cat(mobileSettings, hex("1D 6B 45 FF")), fits), hex("0A"))));
  b.clear();
  SCBBarcode::appendEscPosMobile(b, tooLong, kCode39, mode(0), 50, false);
  // The mobile form keeps its settings and the LF when the data is too long, just as it does for
  // refused Code 128.
  EXPECT_EQ(toHex(b), toHex(cat(mobileSettings, hex("0A"))));

  // Code 128 is measured after conversion: 128 set C values become 256 digits.
  Bytes code128 = text("{C");
  // 0C is value 12, so each of these bytes turns into the digits "12". The escaped input is only
  // 130 bytes long and would pass a check made before conversion.
  code128.insert(code128.end(), 128, 0x0C);
  b.clear();
  SCBBarcode::appendEscPosMobile(b, code128, kCode128, mode(0), 50, false);
  EXPECT_EQ(toHex(b), toHex(cat(mobileSettings, hex("0A"))));
  // One value fewer leaves 127, which makes 254 digits and fits.
  code128.pop_back();
  b.clear();
  SCBBarcode::appendEscPosMobile(b, code128, kCode128, mode(0), 50, false);
  // After the settings come 4 bytes of barcode command (1D 6B 49 and the length), 254 digits and 1
  // LF.
  EXPECT_EQ(b.size(), mobileSettings.size() + 4 + 254 + 1);
}

TEST(SCBBarcode, DotImpactPrintsNoBarcodes) {
  // Goes through the nine known symbologies, 0 to 8, and one number past them. The data is valid
  // Code 128 and HRI is on, so in that symbology an empty result cannot come from a refusal.
  for (std::uint64_t s = 0; s <= 9; ++s) {
    Bytes b;
    SCBBarcode::appendVuvaDotImpact(b, text("{B12345"), sym(s), mode(0), 50, true);
    EXPECT_TRUE(b.empty()) << s;
  }
}

// VuvaGraphic ---------------------------------------------------------------

// One "b" row command of the raster-only language.
struct RasterRow {
  // The length declared in the row's header; readRow() makes sure that many bytes follow, so it
  // equals bytes.size() for each row that is kept.
  std::size_t count = 0;
  Bytes bytes;
};

// Splits the raster-only barcode form into its pieces: bar rows, then an
// optional 2-dot feed, 24 text rows and an 8-dot feed.
struct GraphicBarcode {
  std::vector<RasterRow> bars;
  std::vector<RasterRow> text;
  // Set only when both feeds were found and nothing follows the second one.
  bool textFramed = false;
  // Empty when the bytes were read to their end. Rows found before an error stay in the result, so
  // callers check this field as well as the row counts.
  std::string error;
};

// Walks the bytes once from front to back. The leading byte decides what comes next: 62 starts a
// row and anything else ends the run of rows. The number of rows is not judged here; that is left
// to the tests.
GraphicBarcode split(const Bytes& b) {
  GraphicBarcode out;
  // Read position shared by both lambdas. readRow() moves it only past a complete row, and
  // startsWith() never moves it, so the caller has to step over a feed itself.
  std::size_t at = 0;
  const Bytes feed2 = hex("1B 2A 72 59 32 00");
  const Bytes feed8 = hex("1B 2A 72 59 38 00");
  auto readRow = [&](RasterRow& row) {
    if (at + 3 > b.size() || b[at] != 0x62) return false;
    // The count is sent low byte first: 14 00 is 20 bytes and 21 00 is 33.
    row.count = b[at + 1] | (b[at + 2] << 8);
    // Has to come before the copy, since a declared count larger than the bytes left would put the
    // end iterator outside the buffer.
    if (at + 3 + row.count > b.size()) return false;
    row.bytes.assign(b.begin() + static_cast<std::ptrdiff_t>(at + 3),
                     b.begin() + static_cast<std::ptrdiff_t>(at + 3 + row.count));
    at += 3 + row.count;
    return true;
  };
  auto startsWith = [&](const Bytes& p) {
    // The length is tested first so that std::equal never reads past the end of the commands.
    return at + p.size() <= b.size() && std::equal(p.begin(), p.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  };
  while (at < b.size() && b[at] == 0x62) {
    RasterRow row;
    if (!readRow(row)) {
      out.error = "truncated bar row";
      return out;
    }
    out.bars.push_back(std::move(row));
  }
  // Bars with nothing after them are a complete form too, the one sent without text, so this is no
  // error and textFramed stays false.
  if (at == b.size()) return out;
  if (!startsWith(feed2)) {
    out.error = "unexpected bytes after the bars";
    return out;
  }
  at += feed2.size();
  while (at < b.size() && b[at] == 0x62) {
    RasterRow row;
    if (!readRow(row)) {
      out.error = "truncated text row";
      return out;
    }
    out.text.push_back(std::move(row));
  }
  // The closing feed must also be the last thing sent; stray bytes behind it count as an error.
  if (!startsWith(feed8) || at + feed8.size() != b.size()) {
    out.error = "no closing feed";
    return out;
  }
  out.textFramed = true;
  return out;
}

// Starts from an empty buffer, so the result is exactly what the raster form appended. widthMode
// counts from zero, as in mode().
Bytes graphic(const Bytes& data, SCBBarcodeSymbology symbology, std::uint64_t widthMode, std::int64_t height, bool hri,
              std::int64_t position) {
  Bytes b;
  SCBBarcode::appendVuvaGraphic(b, data, symbology, mode(widthMode), height, hri, position);
  return b;
}

TEST(SCBBarcode, VuvaGraphicRepeatsTheBarLineAndFramesTheText) {
  // Code 39 "ABC" in mode 1 is 160 dots wide. Rows count the left offset
  // too, rounded up to whole bytes: 20 bytes at 0, 33 at 100 (260 dots).
  struct Case {
    std::int64_t position;
    std::size_t rowBytes;
  };
  for (const Case c : {Case{0, 20}, Case{100, 33}}) {
    SCOPED_TRACE(c.position);
    // Draws the same symbol directly with the builder, as the image that the command's rows are
    // compared with.
    auto reference = printer::ISIBBarcodeBuilder::createBarcodeImageBuilder(kCode39, c.position);
    reference->createImage(text("ABC"), mode(0));
    // width() includes the left offset. The 160 dots are five Code 39 symbols of 32: the start, A,
    // B, C and the stop.
    ASSERT_EQ(reference->width(), 160 + c.position);
    ASSERT_NE(reference->hriImage(), nullptr);
    const auto n = static_cast<std::ptrdiff_t>(c.rowBytes);

    const GraphicBarcode g = split(graphic(text("ABC"), kCode39, 0, 3, true, c.position));
    ASSERT_EQ(g.error, "");
    ASSERT_EQ(g.bars.size(), 3u);
    for (const RasterRow& row : g.bars) {
      EXPECT_EQ(row.count, c.rowBytes);
      // Only the first n bytes are compared because the builder's line may be longer than the
      // symbol. Every bar row repeats this one line; the height only sets how often, here 3 times.
      EXPECT_EQ(toHex(row.bytes), toHex(Bytes(reference->barcodeImage()->begin(), reference->barcodeImage()->begin() + n)));
    }
    ASSERT_TRUE(g.textFramed);
    ASSERT_EQ(g.text.size(), 24u);
    for (std::size_t r = 0; r < 24; ++r) {
      // The text image is stored row after row with n bytes each, so row r begins at r * n.
      const auto from = reference->hriImage()->begin() + static_cast<std::ptrdiff_t>(r) * n;
      EXPECT_EQ(g.text[r].count, c.rowBytes);
      EXPECT_EQ(toHex(g.text[r].bytes), toHex(Bytes(from, from + n)));
    }

    // Without the switch: the bars only.
    const GraphicBarcode plain = split(graphic(text("ABC"), kCode39, 0, 3, false, c.position));
    EXPECT_EQ(plain.error, "");
    EXPECT_EQ(plain.bars.size(), 3u);
    EXPECT_FALSE(plain.textFramed);
  }
}

TEST(SCBBarcode, VuvaGraphicClampsTheHeight) {
  struct Case {
    std::int64_t height;
    std::size_t rows;
  };
  // The extreme values show that the clamp works on the full 64 bits. Cut to 32 bits first,
  // INT64_MAX would turn into -1 and give 1 row instead of 255.
  for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{1, 1}, Case{255, 255}, Case{256, 255}, Case{INT64_MAX, 255},
                       Case{INT64_MIN, 1}}) {
    const GraphicBarcode g = split(graphic(text("ABC"), kCode39, 0, c.height, false, 0));
    EXPECT_EQ(g.error, "") << c.height;
    EXPECT_EQ(g.bars.size(), c.rows) << c.height;
  }
}

TEST(SCBBarcode, VuvaGraphicSendsNothingForRefusedData) {
  struct Case {
    std::string label;
    Bytes data;
    SCBBarcodeSymbology symbology;
    std::uint64_t widthMode;
  };
  // Bad data, a bad width mode and empty data all have to end in no bytes at all.
  const std::vector<Case> cases = {
      {"Code 128 without a start", text("ABC"), kCode128, 0},
      {"Code 128 trailing brace", text("{BAB{"), kCode128, 0},
      {"width mode outside the table", text("ABC"), kCode39, 9},
      {"EAN-13 letters", text("49012345678AB"), sym(3), 0},
      {"empty data", Bytes{}, sym(3), 0},
  };
  for (const auto& c : cases) {
    // HRI is on and the position is 30, so leftover text rows or feeds would be noticed here, not
    // only bars.
    EXPECT_TRUE(graphic(c.data, c.symbology, c.widthMode, 50, true, 30).empty()) << c.label;
  }
}

// The row count is 16 bits: a barcode wider than 65535 bytes must not wrap
// it into a short count followed by bytes read as commands. Rows end with
// the line the bars are drawn on.
TEST(SCBBarcode, VuvaGraphicRowsEndWithTheBarLine) {
  Bytes data = text("{C");
  // The values alone take 528000 dots. With start, check symbol and stop the barcode is 528210
  // dots or 66027 bytes wide, and a 16-bit count would wrap to 491.
  data.insert(data.end(), 8000, 0x2A);  // 8000 set C values of 66 dots each in mode 5
  const Bytes b = graphic(data, kCode128, 4, 255, true, 0);
  const GraphicBarcode g = split(b);
  ASSERT_EQ(g.error, "");
  ASSERT_EQ(g.bars.size(), 255u);
  // Taken from the builder's own constant, so the expected row length follows the line if it
  // changes.
  constexpr auto kLineBytes = static_cast<std::size_t>(printer::ISIBBarcodeBuilder::kLineDots / 8);
  // ASSERT stops at the first wrong row instead of reporting up to 255 of them.
  for (const RasterRow& row : g.bars) ASSERT_EQ(row.count, kLineBytes);
  for (const RasterRow& row : g.text) ASSERT_LE(row.count, kLineBytes);

  // A barcode that fits is sent whole: the start, 8 values and the check
  // symbol of 11 modules each and the stop of 13, at 6 dots a module.
  Bytes shortData = text("{C");
  shortData.insert(shortData.end(), 8, 0x2A);
  const GraphicBarcode fits = split(graphic(shortData, kCode128, 4, 1, false, 0));
  ASSERT_EQ(fits.error, "");
  ASSERT_EQ(fits.bars.size(), 1u);
  // 10 symbols of 11 modules and 13 more make 123 modules, or 738 dots; rounded up to whole bytes
  // that is 93.
  EXPECT_EQ(fits.bars[0].count, static_cast<std::size_t>((10 * 11 + 13) * 6 + 7) / 8);
}

// Reading the printed barcode back ------------------------------------------

struct Printed {
  std::string label;
  Bytes data;
  SCBBarcodeSymbology symbology;
  // Has to name the same symbology as the field above, because the decoder is told to look for
  // this format alone.
  ZXing::BarcodeFormat format;
  std::string expected;  // the decoded content
};

// Plays the raster rows onto paper and decodes the bars with ZXing-C++.
std::optional<std::string> decodePrinted(const Bytes& commands, ZXing::BarcodeFormat format, std::int64_t from,
                                         std::int64_t width) {
  // The replay turns the commands back into dots on paper, so the decoder sees what the bytes
  // print and not what the builder holds in memory.
  const tests::Replay replay = tests::replayRaster(tests::RasterForm::VuvaGraphic, commands);
  if (!replay.error.empty()) {
    // A replay error is recorded as a test failure here, which keeps it apart from a barcode that
    // was replayed but could not be read.
    ADD_FAILURE() << replay.error;
    return std::nullopt;
  }
  // White margin on all four sides, since a linear barcode needs a quiet zone before its first and
  // after its last bar to be found.
  constexpr int kQuiet = 40;
  const int w = static_cast<int>(width) + 2 * kQuiet;
  const int h = static_cast<int>(replay.advance) + 2 * kQuiet;
  // Everything starts white (255), so the margins need no drawing and only black dots are written
  // below.
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 255);
  for (std::int64_t y = 0; y < replay.advance; ++y) {
    for (std::int64_t x = 0; x < width; ++x) {
      // Column 0 of the image is the paper's column `from`, so the left offset is cut away before
      // decoding.
      if (replay.paper.black(from + x, y)) {
        // Shifts each dot by the margin in both directions: paper dot (from, 0) lands at column 40
        // of image row 40.
        grey[static_cast<std::size_t>((y + kQuiet) * w + x + kQuiet)] = 0;
      }
    }
  }
  ZXing::DecodeHints hints;
  hints.setFormats(format);
  hints.setTryHarder(true);
  // The bars must be readable in the direction in which they are printed.
  hints.setTryRotate(false);
  // Keeps the Codabar start and stop letters in the content; without them "A1234B" would come back
  // as "1234".
  hints.setReturnCodabarStartEnd(true);
  const ZXing::Result result = ZXing::ReadBarcode(ZXing::ImageView(grey.data(), w, h, ZXing::ImageFormat::Lum), hints);
  if (!result.isValid()) return std::nullopt;
  return std::string(result.bytes().begin(), result.bytes().end());
}

TEST(SCBBarcode, VuvaGraphicBarcodesDecodeAtTheirPosition) {
  // The UPC and EAN rows are given without a check digit and decode with one: the EAN-8 digits
  // 1234567 gain a 0, the EAN-13 digits 490123456789 a 4. The 11 digits for UPC-E are also
  // shortened, from 01234500006 to 0, 123456 and the check digit 5. In the Code 128 row the set C
  // values 0C and 22 are the pairs "12" and "34".
  const std::vector<Printed> cases = {
      {"UPC-E", text("01234500006"), sym(0), ZXing::BarcodeFormat::UPCE, "01234565"},
      {"UPC-A", text("01234567890"), sym(1), ZXing::BarcodeFormat::UPCA, "012345678905"},
      {"EAN-8", text("1234567"), sym(2), ZXing::BarcodeFormat::EAN8, "12345670"},
      {"EAN-13", text("490123456789"), sym(3), ZXing::BarcodeFormat::EAN13, "4901234567894"},
      {"Code 39", text("CODE-39"), kCode39, ZXing::BarcodeFormat::Code39, "CODE-39"},
      {"ITF", text("123456"), sym(5), ZXing::BarcodeFormat::ITF, "123456"},
      {"Code 128", text("{BAb{C\x0C\x22"), kCode128, ZXing::BarcodeFormat::Code128, "Ab1234"},
      {"Code 93", text("CODE93"), kCode93, ZXing::BarcodeFormat::Code93, "CODE93"},
      {"Codabar", text("A1234B"), sym(8), ZXing::BarcodeFormat::Codabar, "A1234B"},
  };
  // 100 is not a multiple of 8, so in the second round the bars begin in the middle of a byte.
  for (const std::int64_t position : {0, 100}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.label + " at " + std::to_string(position));
      const Bytes b = graphic(c.data, c.symbology, 1, 40, true, position);
      ASSERT_FALSE(b.empty());
      // Replayed here to measure the paper; decodePrinted() replays the same bytes again for
      // itself.
      const tests::Replay replay = tests::replayRaster(tests::RasterForm::VuvaGraphic, b);
      ASSERT_EQ(replay.error, "");
      // Bars, the 2-dot feed, the text and the 8-dot feed.
      EXPECT_EQ(replay.advance, 40 + 2 + 24 + 8);
      // Nothing is printed left of the position.
      for (std::int64_t y = 0; y < replay.advance; ++y) {
        for (std::int64_t x = 0; x < position; ++x) ASSERT_FALSE(replay.paper.black(x, y)) << x << "," << y;
      }
      // Reads the columns from the position up to 1024, so a symbol reaching beyond that would be
      // cut off and fail to decode.
      const std::optional<std::string> decoded = decodePrinted(b, c.format, position, 1024 - position);
      // Has to be an ASSERT, because the next line dereferences the optional.
      ASSERT_TRUE(decoded.has_value());
      EXPECT_EQ(*decoded, c.expected);
    }
  }
}

}  // namespace
