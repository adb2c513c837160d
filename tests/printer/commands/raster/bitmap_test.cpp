/*
 * Checks the raster encoders in two ways: fixed pictures against exact bytes, and random pictures
 * by replaying the commands onto a simulated paper and comparing the dots. Pictures start as a
 * DotGrid, pass through an Image into an SCBBitmapConverter, and reach the encoders through the
 * common Encode signature, so one loop can drive them all. The converter has tests of its own that
 * hold its column and packed-row access to isPixelBlack. The limits of each form sit in
 * formCases(), which feeds the parameterized replay tests. Random inputs come from fixed seeds, so
 * a failing round can be repeated.
 */
#include "printer/commands/raster/bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "platform/image_transform.h"
#include "tests/support/dot_grid.h"
#include "tests/support/hex.h"
#include "tests/support/raster_replay.h"

namespace {

using printer::Bytes;
using printer::SCBBitmap;
using printer::SCBBitmapConverter;
using printer::SCBBitmapConverterRotation;
using tests::DotGrid;
using tests::hex;
using tests::RasterForm;
using tests::toHex;

// Converts without diffusion and without rotation, so each grid dot should reach the encoder
// unchanged.
SCBBitmapConverter convert(const DotGrid& grid) {
  // This picture lives only until the function returns, so the callers rely on the converter
  // having taken over the dots by the end of its constructor.
  const platform::Image image = grid.toImage();
  return SCBBitmapConverter(&image, false, -1, true, SCBBitmapConverterRotation::Normal);
}

using Encode = std::function<void(Bytes&, const SCBBitmapConverter&, std::int64_t, bool)>;

// One bitmap command covers a run of inked rows: width in bytes, then row count, both low byte
// first. Picture A trimmed opens with 0100 0100 00 80 because the zero byte at the right end is
// dropped; untrimmed it is 0200 and 8000. Blank rows between bitmaps are fed with 1B49 n, at most
// 255 at a time, so 300 rows become FF (255) and 2D (45).
const Encode vuvaPRNT = SCBBitmap::appendVuvaPRNT;
// Chooses per bitmap between the raw command, with a 9-byte header, and the PackBits one, with 13.
// With only the last dot of 64 black the totals are 13 + 4 and 9 + 8, and the tie goes to packing;
// with 56 dots it is 17 against 9 + 7 = 16, so raw wins. In the 1024-dot case 81 FF stands for 128
// bytes of FF.
const Encode vuvaPRNTL = SCBBitmap::appendVuvaPRNTL;
// A band carries 24 rows even when the picture ends earlier: A's 3 rows are followed by 21 rows of
// zeros, yet the feed after it is 3. Blank rows inside an inked band stay in its data, while a
// band with no ink becomes a plain feed.
const Encode vuvaLine = SCBBitmap::appendVuvaLine;
// Has no position command; the position is shifted into the dots instead. At position 4 the dot
// (0, 0) lands in column 4, giving 08, and (15, 2) lands in column 19, giving 10 in the third
// byte. The line ends at 1024 dots, so a picture at 1023 keeps only its first column. Feeds are
// written as three ASCII digits and stop at 100, so 250 blank rows take 100, 100 and 50.
const Encode vuvaGraphic = SCBBitmap::appendVuvaGraphic;
// Sends one byte per column for a band of 8 rows, with the top row in the highest bit: A's dot in
// row 2 is 80 >> 2 = 20. At most 255 columns are sent. A blank band feeds its full 8 rows, so 10
// blank rows move the paper by 16.
const Encode dotImpact = SCBBitmap::appendVuvaDotImpact;
// Like the first form, it splits the picture at blank rows, but feeds with 1B4A. A position other
// than 0 is sent again before every bitmap, as the case at 8 shows with 1B24 0800 appearing twice.
const Encode escPos = SCBBitmap::appendEscPos;
// Works in bands of 24 rows, three bytes per column, topmost row in the highest bit of the first
// byte. A blank band feeds all 24 rows, so 30 blank rows move the paper by 48 (hex 30).
const Encode escPosPageMode = SCBBitmap::appendEscPosPageMode;
// The last argument selects page mode. With false the encoder frames the picture as a page of its
// own: 1B4C, an area (1B57 with x, y, width and height), the bands, then 0C. The position becomes
// the area's x. Bands hold up to 24 rows and go packed (1B5833) unless raw (1B5834) is shorter;
// A's 6 bytes pack to 6, so a tie goes to packing.
const Encode mobile = [](Bytes& b, const SCBBitmapConverter& c, std::int64_t p, bool z) {
  SCBBitmap::appendEscPosMobile(b, c, p, z, false);
};
// With true no page is opened, no area is set and no 0C follows, since the surrounding page
// belongs to the caller. The position then comes as 1B24 ahead of each band.
const Encode mobilePageMode = [](Bytes& b, const SCBBitmapConverter& c, std::int64_t p, bool z) {
  SCBBitmap::appendEscPosMobile(b, c, p, z, true);
};

// 16 x 3, black at (0, 0) and (15, 2) only.
DotGrid imageA() {
  DotGrid grid(16, 3);
  grid.set(0, 0);
  grid.set(15, 2);
  return grid;
}

DotGrid blank(std::int64_t width, std::int64_t height) { return DotGrid(width, height); }

DotGrid filled(std::int64_t width, std::int64_t height) {
  DotGrid grid(width, height);
  for (std::int64_t y = 0; y < height; ++y)
    for (std::int64_t x = 0; x < width; ++x) grid.set(x, y);
  return grid;
}

// The space after each copy keeps the pieces apart when they are joined with more text. In the
// cases below, repeat("00", 14) stands for 14 zero bytes.
std::string repeat(const std::string& hexText, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += hexText + " ";
  return out;
}

// One picture with the exact bytes an encoder must append for it. The name is printed when the
// comparison fails.
struct ByteCase {
  std::string name;
  Encode encode;
  DotGrid image;
  std::int64_t position;
  bool compression;
  // Hex text in which spaces and semicolons only group the bytes for the reader.
  std::string expected;
};

TEST(SCBBitmapTest, WritesTheBytesOfEachForm) {
  // One white row inside solid black separates the forms that split a picture at blank rows from
  // those that keep them in the band.
  DotGrid allButRow3 = filled(8, 10);
  for (std::int64_t x = 0; x < 8; ++x) allButRow3.set(x, 3, false);
  DotGrid after300Blank(8, 301);
  after300Blank.set(0, 300);
  DotGrid firstDot(16, 1);
  firstDot.set(0, 0);
  // Only column 0 is white. At position 1023 it is the sole column that fits, so the output must
  // be a feed of 3 rows although the picture is mostly black.
  DotGrid firstWhite = filled(16, 3);
  for (std::int64_t y = 0; y < 3; ++y) firstWhite.set(0, y, false);
  DotGrid row24(24, 1);
  for (int x : {7, 14, 22, 23}) row24.set(x, 0);  // bytes 01 02 03
  DotGrid lastDot64(64, 1);  // bytes 00 x 7, 01: packs to 4 bytes, exactly the 4 the longer header costs
  lastDot64.set(63, 0);
  DotGrid lastDot56(56, 1);  // bytes 00 x 6, 01: packs to 4 bytes, one more than it saves
  lastDot56.set(55, 0);

  const std::vector<ByteCase> cases = {
      {"VuvaPRNT A trimmed", vuvaPRNT, imageA(), 0, true,
       "1B1D5301 0100 0100 00 80; 1B4901; 1B1D5301 0200 0100 00 0001"},
      {"VuvaPRNT A untrimmed", vuvaPRNT, imageA(), 0, false,
       "1B1D5301 0200 0100 00 8000; 1B4901; 1B1D5301 0200 0100 00 0001"},
      {"VuvaPRNT L A: packing never pays", vuvaPRNTL, imageA(), 0, true,
       "1B1D5301 0100 0100 00 80; 1B4901; 1B1D5301 0200 0100 00 0001"},
      {"VuvaPRNT L 1024 black dots", vuvaPRNTL, filled(1024, 1), 0, true, "1B1D5801 8000 0100 0200 000000 81FF"},
      {"VuvaPRNT L packs when that is no longer", vuvaPRNTL, lastDot64, 0, true,
       "1B1D5801 0800 0100 0400 000000 FA00 0001"},
      {"VuvaPRNT L sends raw when packing is longer", vuvaPRNTL, lastDot56, 0, true,
       "1B1D5301 0700 0100 00 000000000000 01"},
      {"VuvaPRNT L caps the width at 1024", vuvaPRNTL, filled(1500, 1), 0, false,
       "1B1D5801 8000 0100 0200 000000 81FF"},
      {"Line mode A", vuvaLine, imageA(), 0, true, "1B6B 0200 8000 0000 0001 " + repeat("0000", 21) + "1B4903"},
      {"VuvaGraphic A at 4", vuvaGraphic, imageA(), 4, true, "620100 08; 1B2A7259 303031 00; 620300 000010"},
      {"VuvaGraphic at 1023 takes one dot", vuvaGraphic, firstDot, 1023, false, "628000 " + repeat("00", 127) + "01"},
      {"VuvaGraphic at 1023, that dot white", vuvaGraphic, firstWhite, 1023, false, "1B2A7259 303033 00"},
      {"dot impact A", dotImpact, imageA(), 0, true, "1B4B 1000 80 " + repeat("00", 14) + "20 1B4A03"},
      {"300 blank rows, VuvaPRNT", vuvaPRNT, after300Blank, 0, true, "1B49FF 1B492D 1B1D5301 0100 0100 00 80"},
      {"10 blank rows, VuvaPRNT", vuvaPRNT, blank(8, 10), 0, true, "1B490A"},
      {"10 blank rows, Line mode", vuvaLine, blank(8, 10), 0, true, "1B490A"},
      {"10 blank rows, VuvaGraphic", vuvaGraphic, blank(8, 10), 0, true, "1B2A7259 303130 00"},
      {"10 blank rows, dot impact: two blank bands", dotImpact, blank(8, 10), 0, true, "1B4A10"},
      {"250 blank rows, VuvaGraphic", vuvaGraphic, blank(8, 250), 0, true,
       "1B2A7259 313030 00 1B2A7259 313030 00 1B2A7259 303530 00"},
      {"position 2000 is clamped", vuvaPRNT, imageA(), 2000, true,
       "1B1D410004 1B1D5301 0100 0100 00 80; 1B4901; 1B1D410004 1B1D5301 0200 0100 00 0001"},
      {"negative position counts as 0", vuvaPRNT, imageA(), -5, true,
       "1B1D5301 0100 0100 00 80; 1B4901; 1B1D5301 0200 0100 00 0001"},
      {"all black but row 3, VuvaPRNT", vuvaPRNT, allButRow3, 0, true,
       "1B1D5301 0100 0300 00 FFFFFF 1B4901 1B1D5301 0100 0600 00 FFFFFFFFFFFF"},
      {"all black but row 3, Line mode", vuvaLine, allButRow3, 0, true,
       "1B6B 0100 FFFFFF00FFFFFFFFFFFF " + repeat("00", 14) + "1B490A"},
      {"300 dots wide, dot impact", dotImpact, filled(300, 1), 0, true, "1B4BFF00 " + repeat("80", 255) + "1B4A01"},
      {"dot impact position 300 is clamped", dotImpact, imageA(), 300, true,
       "1B1D41FF00 1B4B 1000 80 " + repeat("00", 14) + "20 1B4A03"},
      {"ESC/POS A", escPos, imageA(), 0, true, "1D763000 0100 0100 80 1B4A01 1D763000 0200 0100 0001"},
      {"ESC/POS A at 8", escPos, imageA(), 8, true,
       "1B240800 1D763000 0100 0100 80 1B4A01 1B240800 1D763000 0200 0100 0001"},
      {"page mode A", escPosPageMode, imageA(), 0, true,
       "1B2A21 1000 800000 " + repeat("000000", 14) + "200000 1B4A03"},
      {"mobile A", mobile, imageA(), 0, true, "1B4C1B57 0000 0000 1000 0300 1B583302 03 8180C4008101 1B583203 0C"},
      {"mobile A in page mode at 8", mobilePageMode, imageA(), 8, true, "1B240800 1B58330203 8180C4008101 1B583203"},
      {"30 blank rows, ESC/POS", escPos, blank(8, 30), 0, true, "1B4A1E"},
      {"30 blank rows, page mode: two blank bands", escPosPageMode, blank(8, 30), 0, true, "1B4A30"},
      {"30 blank rows, mobile", mobile, blank(8, 30), 0, true,
       "1B4C1B57 0000 0000 0800 1E00 1B5833 01 18 D800 1B583218 1B5833 01 06 C600 1B583206 0C"},
      {"mobile page mode: packing would be longer", mobilePageMode, row24, 0, true, "1B5834 03 01 010203 1B583201"},
      {"mobile outside page mode, position 2000", mobile, blank(8, 1), 2000, true,
       "1B4C1B57 0004 0000 0800 0100 1B5834 01 01 00 1B583201 0C"},
  };
  for (const ByteCase& c : cases) {
    Bytes out{0x55};  // what the buffer already holds stays in front
    c.encode(out, convert(c.image), c.position, c.compression);
    Bytes expected{0x55};
    const Bytes encoded = hex(c.expected);
    expected.insert(expected.end(), encoded.begin(), encoded.end());
    EXPECT_EQ(toHex(out), toHex(expected)) << c.name;
  }
}

// blackColumn fetches a vertical run of dots at once. It must agree with isPixelBlack dot by dot,
// also outside the picture.
TEST(SCBBitmapConverterColumnTest, ReadsAColumnAsIsPixelBlackDoes) {
  // Colours at the edges of the black test, transparent ones among them.
  const std::vector<platform::ARGBPixel> palette = {{255, 127, 127, 126}, {255, 127, 127, 127}, {0, 0, 0, 0},
                                                    {0, 10, 10, 10},      {128, 128, 128, 128}, {102, 102, 102, 102},
                                                    {255, 255, 255, 255}, {1, 0, 0, 0}};
  std::mt19937 rng(3);
  platform::Image image(13, 21);
  for (auto& p : image.pixels()) p = palette[rng() % palette.size()];
  const SCBBitmapConverter converter(&image, false, -1, true, SCBBitmapConverterRotation::Normal);
  ASSERT_EQ(converter.width(), 13);
  // Runs from 2 columns left of the 13-dot picture to 8 columns past its last one.
  for (std::int64_t x = -2; x < 13 + 9; ++x) {
    // Against a height of 21 the ranges run past the bottom, start above the top, do both, lie
    // wholly below the picture, or ask for nothing.
    for (auto [y, count] :
         {std::pair<std::int64_t, std::int64_t>{0, 28}, {-3, 10}, {5, 40}, {27, 3}, {-5, 40}, {4, 0}}) {
      // The extra element holds a marker that reveals a write beyond count.
      std::vector<std::uint8_t> dots(static_cast<std::size_t>(count) + 1, 0xEE);
      converter.blackColumn(x, y, count, dots.data());
      for (std::int64_t i = 0; i < count; ++i) {
        ASSERT_EQ(dots[static_cast<std::size_t>(i)], converter.isPixelBlack(x, y + i) ? 1 : 0) << x << "," << y + i;
      }
      EXPECT_EQ(dots[static_cast<std::size_t>(count)], 0xEE);  // nothing written past count
    }
  }
  // Without a picture the column must still be written as white; the 9s put in beforehand show
  // that the zeros were really stored.
  const SCBBitmapConverter empty(nullptr, false, -1, true, SCBBitmapConverterRotation::Normal);
  std::uint8_t dots[4] = {9, 9, 9, 9};
  empty.blackColumn(0, 0, 4, dots);
  EXPECT_EQ(std::vector<std::uint8_t>(dots, dots + 4), std::vector<std::uint8_t>(4, 0));
}

// Packed rows are a second view of the same dots, so they must follow each change that
// isPixelBlack sees.
TEST(SCBBitmapConverterColumnTest, PackedRowsHoldTheDotsIsPixelBlackGives) {
  // 37 x 35: full bands of 16 rows and a short one, runs of 16 and of 4
  // pixels and a tail, plain, diffused, and diffused again afterwards.
  const std::vector<platform::ARGBPixel> palette = {{255, 127, 127, 126}, {255, 127, 127, 127}, {0, 0, 0, 0},
                                                    {0, 10, 10, 10},      {128, 128, 128, 128}, {102, 60, 200, 10},
                                                    {255, 255, 255, 255}, {1, 0, 0, 0}};
  std::mt19937 rng(5);
  platform::Image image(37, 35);
  for (auto& p : image.pixels()) p = palette[rng() % palette.size()];
  for (bool diffusion : {false, true}) {
    for (bool again : {false, true}) {
      SCBBitmapConverter converter(&image, diffusion, -1, true, SCBBitmapConverterRotation::Normal);
      // Diffusing after construction changes the dots, so the packed rows have to be renewed with
      // them. The row pointers below are fetched only after this step.
      if (again) converter.effectDiffusion();
      // Comes to 51 / 8 = 6 bytes, one more than 37 dots need. The loop below reads all 48 bits,
      // so the 11 beyond the picture must match isPixelBlack too.
      ASSERT_EQ(converter.blackRowBytes(), (37 + 7 + 7) / 8);
      for (std::int64_t y = 0; y < converter.height(); ++y) {
        const std::uint8_t* row = converter.blackRow(y);
        for (std::int64_t x = 0; x < 8 * converter.blackRowBytes(); ++x) {
          // The leftmost dot is in the highest bit: x = 10 is read from row[1], shifted right by
          // 5.
          ASSERT_EQ((row[x / 8] >> (7 - x % 8)) & 1, converter.isPixelBlack(x, y) ? 1 : 0)
              << diffusion << again << " " << x << "," << y;
        }
      }
    }
  }
}

// With no rows there must not even be a position command, hence the position of 10. The mobile
// form outside page mode still opens and ends a page, with an area of zero size.
TEST(SCBBitmapTest, EmptyConverterAppendsNothingButTheMobilePageFrame) {
  const platform::Image none;
  const SCBBitmapConverter empty(&none, false, -1, true, SCBBitmapConverterRotation::Normal);
  ASSERT_EQ(empty.height(), 0);
  for (const Encode& encode :
       {vuvaPRNT, vuvaPRNTL, vuvaLine, vuvaGraphic, dotImpact, escPos, escPosPageMode, mobilePageMode}) {
    Bytes out;
    encode(out, empty, 10, true);
    EXPECT_TRUE(out.empty()) << toHex(out);
  }
  Bytes out;
  mobile(out, empty, 0, true);
  EXPECT_EQ(toHex(out), toHex(hex("1B4C1B57 0000 0000 0000 0000 0C")));
}

// The area height is a 16-bit field, so 70000 rows are declared as FFFF while the bands still
// cover the whole picture.
TEST(SCBBitmapTest, MobileDeclaresAtMost65535Rows) {
  const SCBBitmapConverter tall = convert(blank(8, 70000));
  Bytes out;
  SCBBitmap::appendEscPosMobile(out, tall, 0, true, false);
  // Guards the slice below: 1B4C and 1B57 take 4 bytes and the four area values 8 more.
  ASSERT_GE(out.size(), 12u);
  EXPECT_EQ(toHex(Bytes(out.begin(), out.begin() + 12)), toHex(hex("1B4C1B57 0000 0000 0800 FFFF")));
  const tests::Replay replay = tests::replayRaster(RasterForm::EscPosMobile, out);
  EXPECT_EQ(replay.error, "");
  EXPECT_EQ(replay.advance, 70000);  // every row is still sent
}

// appendVuvaGraphicSymbol takes the small symbol and the target size, and its output must equal,
// byte for byte, that of resizing first and encoding with trimming on.
TEST(SCBBitmapTest, SymbolFormPrintsAsTheEnlargedImageWould) {
  // Enlarging with the image resampler and converting is the reference.
  std::mt19937 rng(11);
  struct Case {
    std::int64_t width, height, targetWidth, targetHeight, position;
  };
  // Covers whole and fractional scales, a reduction (20 x 12 to 13 x 7), and pictures that cross
  // the right edge, such as 200 dots at position 900 on a 1024-dot line.
  std::vector<Case> cases = {{29, 29, 116, 116, 0},  {29, 29, 58, 58, 40},      {141, 30, 423, 30, 0},
                             {141, 30, 282, 40, 7},  {141, 30, 564, 240, 1000}, {20, 12, 13, 7, 0},
                             {25, 25, 200, 200, 900}};
  for (int round = 0; round < 6; ++round) {
    const std::int64_t w = std::uniform_int_distribution<std::int64_t>(1, 120)(rng);
    const std::int64_t h = std::uniform_int_distribution<std::int64_t>(1, 90)(rng);
    // The width grows by a whole factor, while the height is free to shrink or stretch. Positions
    // go slightly past both ends of the range so that clamping is compared as well.
    cases.push_back({w, h, w * std::uniform_int_distribution<std::int64_t>(1, 8)(rng),
                     std::uniform_int_distribution<std::int64_t>(1, 400)(rng),
                     std::uniform_int_distribution<std::int64_t>(-5, 1030)(rng)});
  }
  for (const Case& c : cases) {
    DotGrid grid(c.width, c.height);
    for (std::int64_t y = 0; y < c.height; ++y)
      for (std::int64_t x = 0; x < c.width; ++x) grid.set(x, y, std::bernoulli_distribution(0.4)(rng));
    const platform::Image symbol = grid.toImage();
    const platform::Image enlarged = platform::resizeNearest(symbol, c.targetWidth, c.targetHeight);
    Bytes expected, actual;
    SCBBitmap::appendVuvaGraphic(
        expected, SCBBitmapConverter(&enlarged, false, -1, true, SCBBitmapConverterRotation::Normal), c.position, true);
    SCBBitmap::appendVuvaGraphicSymbol(actual, symbol, c.targetWidth, c.targetHeight, c.position);
    EXPECT_EQ(actual, expected) << c.width << "x" << c.height << " to " << c.targetWidth << "x" << c.targetHeight
                                << " at " << c.position;
  }
  // An empty symbol, a zero target width and a target height of 2^40 must each append nothing; the
  // three calls share one buffer that has to stay empty.
  Bytes out;
  SCBBitmap::appendVuvaGraphicSymbol(out, platform::Image(), 10, 10, 0);
  SCBBitmap::appendVuvaGraphicSymbol(out, filled(4, 4).toImage(), 0, 10, 0);
  SCBBitmap::appendVuvaGraphicSymbol(out, filled(4, 4).toImage(), 1000, std::int64_t{1} << 40, 0);
  EXPECT_TRUE(out.empty());
}

// ---- replay: what the commands print is the image

struct FormCase {
  // The replay test compares this with "VuvaGraphic" and "EscPosMobile" to pick extra checks, and
  // it becomes part of the test name. Renaming an entry therefore changes what is checked.
  std::string name;
  Encode encode;
  RasterForm replayAs;
  // Not used for VuvaGraphic, whose printed width also depends on the position.
  std::int64_t maxWidth;     // dots of the image that are printed
  std::int64_t maxPosition;  // the position clamp
  std::int64_t blankBand;    // rows a blank band feeds (1: blank rows are fed one by one)
  // The most rows a single feed command may move; longer blank stretches must be split.
  std::int64_t maxFeed;
  bool positionCommands;  // the position comes as a command before each band
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a parameter instead
// of its raw bytes.
void PrintTo(const FormCase& form, std::ostream* os) { *os << form.name; }

const std::vector<FormCase>& formCases() {
  static const std::vector<FormCase> forms = {
      {"VuvaPRNT", vuvaPRNT, RasterForm::VuvaPRNT, 1024, 1024, 1, 255, true},
      {"VuvaPRNTL", vuvaPRNTL, RasterForm::VuvaPRNT, 1024, 1024, 1, 255, true},
      {"VuvaLine", vuvaLine, RasterForm::VuvaLine, 1024, 1024, 1, 255, true},
      {"VuvaGraphic", vuvaGraphic, RasterForm::VuvaGraphic, 1024, 1024, 1, 100, false},
      {"VuvaDotImpact", dotImpact, RasterForm::VuvaDotImpact, 255, 255, 8, 255, true},
      {"EscPos", escPos, RasterForm::EscPos, 1024, 1024, 1, 255, true},
      {"EscPosPageMode", escPosPageMode, RasterForm::EscPosPageMode, 1024, 1024, 24, 255, true},
      {"EscPosMobile", mobile, RasterForm::EscPosMobile, 1024, 1024, 1, 255, false},
      {"EscPosMobilePageMode", mobilePageMode, RasterForm::EscPosMobile, 1024, 1024, 1, 255, true},
  };
  return forms;
}

// A sparse random picture with blank stretches (some longer than one feed)
// and a few dense rows.
DotGrid randomImage(std::mt19937& rng) {
  // Goes beyond 1024, so some pictures have to be cut at the right.
  const std::int64_t width = std::uniform_int_distribution<std::int64_t>(1, 1100)(rng);
  const std::int64_t height =
      std::uniform_int_distribution<std::int64_t>(1, 120)(rng) + (std::bernoulli_distribution(0.25)(rng) ? 300 : 0);
  DotGrid grid(width, height);
  const double density = std::uniform_real_distribution<double>(0.0005, 0.05)(rng);
  std::bernoulli_distribution dot(density), denseRow(0.03), blankRun(0.05);
  for (std::int64_t y = 0; y < height; ++y) {
    if (blankRun(rng)) {
      // Together with the current row and the loop's own step this leaves 2 to 41 rows blank. It
      // may jump past the last row, which just ends the loop.
      y += std::uniform_int_distribution<std::int64_t>(1, 40)(rng);
      continue;
    }
    // Only pictures that got the extra 300 rows are this tall. Rows 21 to 289 stay white, 269 in a
    // row, which no single feed can cover.
    if (height > 300 && y > 20 && y < 290) continue;  // a stretch longer than 255 rows
    const bool dense = denseRow(rng);
    for (std::int64_t x = 0; x < width; ++x) {
      // A dense row inverts the draw and is black but for a few dots.
      if (dense ? !dot(rng) : dot(rng)) grid.set(x, y);
    }
  }
  return grid;
}

class SCBBitmapReplayTest : public testing::TestWithParam<FormCase> {};

// Encodes random pictures, replays the commands and checks the paper dot by dot, then the feeds,
// the position commands and the mobile page frame.
TEST_P(SCBBitmapReplayTest, ReplayingGivesBackTheImage) {
  const FormCase& form = GetParam();
  std::mt19937 rng(20261218);
  {
    for (int round = 0; round < 12; ++round) {
      const DotGrid image = randomImage(rng);
      const std::int64_t position = std::uniform_int_distribution<std::int64_t>(-20, 1100)(rng);
      const bool compression = std::bernoulli_distribution(0.5)(rng);
      const std::string where = form.name + " round " + std::to_string(round) + " " + std::to_string(image.width()) +
                                "x" + std::to_string(image.height()) + " at " + std::to_string(position) +
                                (compression ? " trimmed" : "");

      Bytes out;
      form.encode(out, convert(image), position, compression);
      const tests::Replay replay = tests::replayRaster(form.replayAs, out);
      // Stops here on a replay error, because the paper and the counters of a broken replay would
      // say nothing.
      ASSERT_EQ(replay.error, "") << where;

      // Mirrors the encoder's clamp: -20 prints at 0, and 1100 prints at 1024, or at 255 for dot
      // impact.
      const std::int64_t p = std::clamp<std::int64_t>(position, 0, form.maxPosition);
      // VuvaGraphic carries the position inside its line, so 100 dots at 1000 leave 24 visible.
      // The other forms cut the picture at maxWidth wherever it starts.
      const std::int64_t w =
          form.name == "VuvaGraphic" ? std::min(image.width(), 1024 - p) : std::min(image.width(), form.maxWidth);
      std::int64_t expectedBlack = 0, lastInkedRow = -1;
      for (std::int64_t y = 0; y < image.height(); ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
          if (image.black(x, y)) {
            ++expectedBlack;
            lastInkedRow = y;
          }
          ASSERT_EQ(replay.paper.black(x + p, y), image.black(x, y)) << where << " dot " << x << "," << y;
        }
      }
      // The loop above looks only where the picture should be; the total also catches stray dots
      // elsewhere on the paper.
      EXPECT_EQ(replay.paper.blackCount(), expectedBlack) << where;

      // The paper moves by the image height; a form that feeds whole blank
      // bands rounds a blank last band up.
      std::int64_t expectedAdvance = image.height();
      if (form.blankBand > 1) {
        // First row of the last band. For 30 rows in bands of 24 it is 24: with no printed ink
        // from there on the paper moves 48 rows, otherwise 30. Ink beyond the printed width does
        // not count, as lastInkedRow saw only the first w columns.
        const std::int64_t lastBand = (image.height() - 1) / form.blankBand * form.blankBand;
        if (lastInkedRow < lastBand) expectedAdvance = lastBand + form.blankBand;
      }
      EXPECT_EQ(replay.advance, expectedAdvance) << where;

      for (std::int64_t feed : replay.feeds) EXPECT_LE(feed, form.maxFeed) << where;
      if (form.positionCommands) {
        // Position 0 needs no command; any other is repeated once per band.
        EXPECT_EQ(replay.positionCommands, p == 0 ? 0 : replay.bands) << where;
      }
      if (form.replayAs == RasterForm::EscPosMobile) {
        // The mobile form sends blank bands as data too, so the count is the height divided by 24,
        // rounded up: 30 rows make 2 bands.
        EXPECT_EQ(replay.bands, (image.height() + 23) / 24) << where;
        EXPECT_EQ(replay.pageEnded, form.name == "EscPosMobile") << where;
        if (form.name == "EscPosMobile") {
          ASSERT_TRUE(replay.area.has_value()) << where;
          EXPECT_EQ(replay.area->x, p) << where;
          // The area is declared in whole bytes, so 13 printed dots give a width of 16.
          EXPECT_EQ(replay.area->width, (w + 7) / 8 * 8) << where;
          EXPECT_EQ(replay.area->height, image.height()) << where;
        }
      }
    }
  }
}

// Trimming may drop only white data: the commands must not grow, and both versions must give the
// same number of black dots and the same paper movement.
TEST_P(SCBBitmapReplayTest, TrimmingOnlyShortensTheCommands) {
  const FormCase& form = GetParam();
  std::mt19937 rng(7);
  {
    for (int round = 0; round < 4; ++round) {
      const DotGrid image = randomImage(rng);
      const SCBBitmapConverter converter = convert(image);
      Bytes trimmed, full;
      form.encode(trimmed, converter, 0, true);
      form.encode(full, converter, 0, false);
      EXPECT_LE(trimmed.size(), full.size()) << form.name;
      const tests::Replay a = tests::replayRaster(form.replayAs, trimmed);
      const tests::Replay b = tests::replayRaster(form.replayAs, full);
      EXPECT_EQ(a.paper.blackCount(), b.paper.blackCount()) << form.name;
      EXPECT_EQ(a.advance, b.advance) << form.name;
    }
  }
}

// The form name becomes the suffix of each test name, so it must be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Forms, SCBBitmapReplayTest, testing::ValuesIn(formCases()),
                         [](const testing::TestParamInfo<FormCase>& param) { return param.param.name; });

}  // namespace
