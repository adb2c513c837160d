// One whole document in each emulation, byte for byte. The expected bytes
// are written out by hand from the command tables, not computed by the
// encoders, so a builder that reaches a wrong form or an encoder that drifts
// shows here.

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "printer/commands/barcode/barcode_command.h"
#include "printer/commands/builder.h"
#include "printer/commands/lumbra_ext.h"
#include "printer/commands/qr_code.h"
#include "tests/printer/commands/symbol_decode.h"
#include "tests/support/raster_replay.h"
#include "tests/support/hex.h"
#include "tests/support/image_fixtures.h"

namespace {

using namespace printer;
using tests::hex;
using tests::toHex;

// Takes the bytes as they are, with no terminator added, so the lengths in the expected commands
// count just the visible characters: "ABC" is 3.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Each copy is followed by a space, the last one too, so the caller can append the next byte
// directly: repeat("00", 14) + "20" gives fifteen separate bytes.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) (out += piece) += ' ';
  return out;
}

// 16 x 3 dots, black at (0, 0) and (15, 2) only.
const platform::Image& imageA() {
  // The builder receives a pointer to this image, so it is static and outlives every builder,
  // whatever a builder does with the pointer.
  static const platform::Image image = tests::pattern({
      "#...............",
      "................",
      "...............#",
  });
  return image;
}

// The one sequence of calls behind every test. The expected strings follow the same order, so a
// call or argument changed here changes the bytes in each emulation that supports it.
void buildDocument(ISCBBuilder& b) {
  b.beginDocument();
  b.appendCodePage(SCBCodePageType::CP865);
  b.appendInternational(SCBInternationalType::Germany);
  b.appendDataWithEmphasis(text("Hi"));
  b.appendDataWithUnderLine(text("U"));
  // Width and height differ so that swapping them would show in the bytes. A height of 3 also
  // exceeds what VuvaDotImpact can print, which exercises its limit.
  b.appendDataWithMultiple(text("W"), 2, 3);
  b.appendDataWithAlignment(text("C"), SCBAlignmentPosition::Center);
  b.appendDataWithLineFeed(text("L"));
  b.appendLineFeed(2);
  b.appendUnitFeed(7);
  b.appendLogo(SCBLogoSize::DoubleWidth, 42);
  b.appendBarcodeData(text("123"), SCBBarcodeSymbology::Code39, SCBBarcodeWidth::Mode2, 40, true);
  b.appendQrCodeData(text("ABC"), SCBQrCodeModel::No2, SCBQrCodeLevel::Q, 6);
  b.appendBitmap(&imageA(), false);
  b.appendPeripheral(SCBPeripheralChannel::No1);
  b.appendCutPaper(SCBCutPaperAction::PartialCutWithFeed);
  b.endDocument();
}

// A fresh builder for each call, so no state carries over from one emulation to the next.
Bytes documentIn(LumbraExtEmulation emulation) {
  const std::unique_ptr<ISCBBuilder> builder = LumbraExt::createCommandBuilder(emulation);
  buildDocument(*builder);
  return builder->commands();
}

// The text part of the Vuva family, up to the logo.
const std::string kVuvaText =
    "1B 1D 74 09; 1B 52 02;"               // CP865, Germany
    "1B 45 48 69 1B 46;"                   // emphasis
    "1B 2D 31 55 1B 2D 30;"                // underline
    "1B 57 01 1B 68 02 57 1B 57 00 1B 68 00;"  // 2 x 3
    "1B 1D 61 31 43 1B 1D 61 30;"          // centred
    "4C 0A; 1B 61 02; 1B 49 07;";
// 28 is the height of 40 dots, and 1E ends the data, which has no length in front of it.
const std::string kVuvaBarcode = "1B 62 34 32 32 28 31 32 33 1E;";
// Model 2, level Q and cell size 6 are set first, then the data is stored with its length low byte
// first (03 00), and the last command prints the symbol.
const std::string kVuvaQr =
    "1B 1D 79 53 30 02; 1B 1D 79 53 31 02; 1B 1D 79 53 32 06; 1B 1D 79 44 31 00 03 00 41 42 43; 1B 1D 79 50;";
// Each row is cut after its last black byte: row 0 is one byte wide (80), row 2 needs two (00 01).
// The blank row 1 is sent as a feed of one dot.
const std::string kVuvaPrntImage = "1B 1D 53 01 01 00 01 00 00 80; 1B 49 01; 1B 1D 53 01 02 00 01 00 00 00 01;";
const std::string kVuvaTail = "1B 07 14 14 07; 0A 1B 64 33";  // drawer 1 for 200 ms, partial cut after a feed

TEST(EmulationDocuments, VuvaPRNT) {
  const std::string expected = "1B 40;" + kVuvaText + "1B 1D 28 4C 06 00 30 45 34 32 02 01;" + kVuvaBarcode + kVuvaQr +
                               kVuvaPrntImage + kVuvaTail;
  // The expected string goes through hex and back, so its spaces and semicolons are only layout,
  // and a mismatch prints as readable hex.
  EXPECT_EQ(toHex(documentIn(LumbraExtEmulation::VuvaPRNT)), toHex(hex(expected)));
}

TEST(EmulationDocuments, VuvaPRNTL) {
  // Packing never pays for this image: the bands go as VuvaPRNT sends them.
  const std::string expected = "1B 40;" + kVuvaText + "1B 1D 28 4C 06 00 30 45 34 32 02 01;" + kVuvaBarcode + kVuvaQr +
                               kVuvaPrntImage + kVuvaTail;
  EXPECT_EQ(toHex(documentIn(LumbraExtEmulation::VuvaPRNTL)), toHex(hex(expected)));
}

TEST(EmulationDocuments, VuvaLine) {
  // The band is 24 rows of 2 bytes. The image fills three rows and 21 blank ones pad it, 6 + 42 =
  // 48 bytes, but the feed is only 3 dots, the true image height.
  const std::string expected = "1B 40;" + kVuvaText + "1B 1C 70 2A 31;" + kVuvaBarcode + kVuvaQr +
                               "1B 6B 02 00 80 00 00 00 00 01 " + repeat("00 00", 21) + "; 1B 49 03;" + kVuvaTail;
  EXPECT_EQ(toHex(documentIn(LumbraExtEmulation::VuvaLine)), toHex(hex(expected)));
}

TEST(EmulationDocuments, VuvaDotImpact) {
  // The image goes out by columns: 10 00 announces 16 of them, one byte each with the top dot in
  // the high bit. Column 0 is 80 (row 0), fourteen are blank, and column 15 is 20 (row 2).
  const std::string expected =
      "1B 40; 1B 1D 74 09; 1B 52 02;"
      "1B 45 48 69 1B 46;"
      "1B 2D 31 55 1B 2D 30;"
      "1B 57 01 1B 68 01 1B 78 00 57 1B 57 00 1B 68 00 1B 78 01;"  // at most 2 x 2
      "1B 1D 61 31 43 1B 1D 61 30;"
      "4C 0A; 1B 61 02; 1B 49 07;"
      "1B 1C 70 2A 31;"  // no barcode, no QR code
      "1B 4B 10 00 80 " +
      repeat("00", 14) + "20; 1B 4A 03;" + kVuvaTail;
  EXPECT_EQ(toHex(documentIn(LumbraExtEmulation::VuvaDotImpact)), toHex(hex(expected)));
}

TEST(EmulationDocuments, EscPos) {
  // The size byte 12 holds width - 1 and height - 1 in its two halves, for 2 x 3. In the QR store
  // command the length 06 covers three fixed bytes plus the three of "ABC". The drawer time 64 is
  // 100 steps of 2 ms.
  const std::string expected =
      "1B 40 1D 50 B4 B4 1C 43 31;"
      "1B 74 05; 1B 52 02;"
      "1B 45 01 48 69 1B 45 00;"
      "1B 2D 32 1C 2D 32 55 1B 2D 30 1C 2D 30;"
      "1D 21 12 57 1D 21 00;"
      "1B 61 31 43 1B 61 30;"
      "4C 0A; 1B 64 02; 1B 4A 07;"
      "1C 70 2A 31;"
      "1D 48 32 1D 68 28 1D 77 03 1D 6B 45 03 31 32 33;"
      "1D 28 6B 04 00 31 41 32 00; 1D 28 6B 03 00 31 45 32; 1D 28 6B 03 00 31 43 06;"
      "1D 28 6B 06 00 31 50 30 41 42 43; 1D 28 6B 03 00 31 51 30;"
      "1D 76 30 00 01 00 01 00 80; 1B 4A 01; 1D 76 30 00 02 00 01 00 00 01;"
      "1B 70 30 64 64; 0A 1D 56 42 00";
  EXPECT_EQ(toHex(documentIn(LumbraExtEmulation::EscPos)), toHex(hex(expected)));
}

TEST(EmulationDocuments, EscPosMobile) {
  // The logo number is 29, one lower than the 2A of EscPos. The image is drawn in a page area of
  // 16 x 3 dots and run-length packed: 81 80 is one byte 80, C4 00 four zero bytes, 81 01 one byte
  // 01, together the 6 bytes of the raster.
  const std::string expected =
      "1B 40 1C 43 31;"
      "1B 74 05; 1B 52 02;"
      "1B 45 01 48 69 1B 45 00;"
      "1B 2D 32 55 1B 2D 30;"
      "1D 21 12 57 1D 21 00;"
      "1B 61 31 43 1B 61 30;"
      "4C 0A; 1B 64 02; 1B 4A 07;"
      "1B 66 29 0A;"
      "1D 48 01 1D 68 28 1D 77 03 1D 6B 45 03 31 32 33 0A;"
      "1D 5A 02; 1B 5A 00 51 06 03 00 41 42 43; 0A;"
      "1B 4C 1B 57 00 00 00 00 10 00 03 00; 1B 58 33 02 03 81 80 C4 00 81 01; 1B 58 32 03; 0C;"
      "0A 0A 0A 0A 1B 7A 1B 79";  // no drawer; the cut after three feeds
  EXPECT_EQ(toHex(documentIn(LumbraExtEmulation::EscPosMobile)), toHex(hex(expected)));
}

// Replays raster-only bars onto paper and reads them with ZXing-C++.
std::string decodePrintedBars(const Bytes& commands, ZXing::BarcodeFormat format) {
  const tests::Replay replay = tests::replayRaster(tests::RasterForm::VuvaGraphic, commands);
  // Failures come back as text rather than as an assertion, so the caller's comparison with the
  // barcode data prints the reason.
  if (!replay.error.empty()) return "replay: " + replay.error;
  constexpr int kWidth = 1024;
  constexpr int kBorder = 16;
  const int w = kWidth + 2 * kBorder;
  const int h = static_cast<int>(replay.advance) + 2 * kBorder;
  // Starts all white, with a 16-dot margin on each side as the quiet zone the reader needs. The
  // dot at (0, 0) lands at index 16 * 1056 + 16 = 16912.
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 255);
  for (std::int64_t y = 0; y < replay.advance; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (replay.paper.black(x, y)) grey[static_cast<std::size_t>((y + kBorder) * w + x + kBorder)] = 0;
  ZXing::DecodeHints hints;
  hints.setFormats(format);
  hints.setTryHarder(true);
  // ImageView does not own the pixels, so grey has to stay alive until the read is done.
  const ZXing::Result result = ZXing::ReadBarcode(ZXing::ImageView(grey.data(), w, h, ZXing::ImageFormat::Lum), hints);
  if (!result.isValid()) return "not decoded";
  return result.text();
}

TEST(EmulationDocuments, VuvaGraphic) {
  // No text, styles, line feeds or logo; the symbols are raster, and read
  // back with an independent decoder.
  Bytes barcode;
  SCBBarcode::appendVuvaGraphic(barcode, text("123"), SCBBarcodeSymbology::Code39, SCBBarcodeWidth::Mode2, 40, true, 0);
  Bytes qr;
  SCBQrCode::appendVuvaGraphic(qr, text("ABC"), SCBQrCodeModel::No2, SCBQrCodeLevel::Q, 6, 0);
  // If both this and the builder's barcode were empty, the document comparison below would still
  // match.
  ASSERT_FALSE(barcode.empty());
  const auto decodedQr = tests::decodePrintedSymbol(qr, tests::PrintedSymbol::QRCode, 1024);
  ASSERT_TRUE(decodedQr.has_value());
  EXPECT_EQ(toHex(decodedQr->bytes), toHex(text("ABC")));
  EXPECT_EQ(decodePrintedBars(barcode, ZXing::BarcodeFormat::Code39), "123");

  // The symbols inserted here come from the encoders themselves, so equality only shows that the
  // builder places them correctly. Their content is vouched for by the decoding above, which must
  // stay.
  Bytes expected = hex("1B 2A 72 41 1B 2A 72 50 30 00 1B 2A 72 45 31 00; 1B 2A 72 59 37 00");
  expected.insert(expected.end(), barcode.begin(), barcode.end());
  expected.insert(expected.end(), qr.begin(), qr.end());
  // The blank middle row becomes a vertical move of "001", written in ASCII digits and closed by
  // 00, between the two trimmed rows.
  const Bytes tail = hex(
      "62 01 00 80; 1B 2A 72 59 30 30 31 00; 62 02 00 00 01;"  // image A
      "1B 07 14 14 07;"                                       // the drawer takes the Vuva command
      "1B 2A 72 65 31 33 00 1B 0C 19 1B 2A 72 46 31 33 00 1B 0C 00;"
      "1B 2A 72 42");
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(toHex(documentIn(LumbraExtEmulation::VuvaGraphic)), toHex(expected));
}

}  // namespace
