/*
 * Checks the builders that draw a barcode as one line of dots with an optional text image below
 * it. Most tests draw a few elements, list the set dots and compare them with dots worked out by
 * hand, along with the running widths. The line ends at dot 2048, and several tests look at what
 * happens there: widths go on growing while dots are no longer set. The rest covers the placing of
 * the text, the glyph table and the choice of a builder for each symbology.
 */
#include "printer/commands/barcode/barcode_image_builder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "printer/commands/barcode/code93_code128_builders.h"
#include "printer/commands/barcode/ean_upc_builders.h"
#include "printer/commands/barcode/hri_font.h"
#include "printer/commands/barcode/two_width_builders.h"
#include "tests/printer/commands/barcode/hri_layout.h"
#include "tests/support/barcode_image.h"

namespace {

using printer::Bytes;
using printer::ISIBBarcodeBuilder;
using printer::SCBBarcodeSymbology;

// The set dots of the builder's bar line, as a sorted list.
std::vector<std::int64_t> setDots(const ISIBBarcodeBuilder& b) {
  std::vector<std::int64_t> out;
  const Bytes* line = b.barcodeImage();
  // No line at all and a line without dots both give an empty list, so tests that care about the
  // difference check barcodeImage() themselves.
  if (line == nullptr) return out;
  // Goes through every byte of the line and not just up to width(), so a stray dot behind the
  // symbol is found as well.
  for (std::int64_t d = 0; d < static_cast<std::int64_t>(line->size()) * 8; ++d) {
    if (tests::isDotSet(*line, d)) out.push_back(d);
  }
  return out;
}

// The end is not included: range(10, 14) is 10, 11, 12, 13.
std::vector<std::int64_t> range(std::int64_t from, std::int64_t to) {
  std::vector<std::int64_t> out;
  for (std::int64_t d = from; d < to; ++d) out.push_back(d);
  return out;
}

TEST(BarcodeImageBuilderTest, NewBuilderReportsNothing) {
  ISIBBarcodeBuilder b(25);
  EXPECT_EQ(b.position(), 25);
  // width() is the right edge counted from dot 0, so it starts at the position, while
  // barcodeWidth() counts only what was drawn.
  EXPECT_EQ(b.width(), 25);
  EXPECT_EQ(b.barcodeWidth(), 0);
  EXPECT_EQ(b.rotateState(), 0);
  EXPECT_EQ(b.barcodeImage(), nullptr);
  EXPECT_EQ(b.hriImage(), nullptr);
  b.createImage(Bytes{'1', '2'}, printer::SCBBarcodeWidth::Mode1);  // the base draws nothing
  EXPECT_EQ(b.barcodeImage(), nullptr);
  EXPECT_EQ(b.width(), 25);
}

TEST(BarcodeImageBuilderTest, ModuleElementsDrawFromThePosition) {
  ISIBBarcodeBuilder b(10);
  // At 2 dots a module the two leading bars fill 10 to 13, the space takes 14 and 15 and the last
  // bar 16 and 17, so the right edge is 18.
  b.createBarcodeImage("1101", 2);
  std::vector<std::int64_t> expected = range(10, 14);
  expected.push_back(16);
  expected.push_back(17);
  EXPECT_EQ(setDots(b), expected);
  EXPECT_EQ(b.width(), 18);
  EXPECT_EQ(b.barcodeWidth(), 8);
}

TEST(BarcodeImageBuilderTest, OtherCharactersInAnElementStringAreSkipped) {
  ISIBBarcodeBuilder plain(3), noisy(3);
  plain.createBarcodeImage("1101", 3);
  // Only '1' and '0' count in this form; the '2' and the '-' are skipped without advancing.
  noisy.createBarcodeImage(" 1x12 0-1\n", 3);
  EXPECT_EQ(setDots(noisy), setDots(plain));
  EXPECT_EQ(noisy.width(), plain.width());

  ISIBBarcodeBuilder wide(0), wideNoisy(0);
  wide.createBarcodeImage("WNwnN", 3, 1);
  // In the wide and narrow form the digits are the noise, and only W, N, w and n count. Capitals
  // are bars, small letters are spaces.
  wideNoisy.createBarcodeImage("W1N0w nNx", 3, 1);
  EXPECT_EQ(setDots(wideNoisy), setDots(wide));
}

TEST(BarcodeImageBuilderTest, WideAndNarrowElements) {
  ISIBBarcodeBuilder b(0);
  b.createBarcodeImage("WnNwW", 3, 1);  // bar 0-2, space 3, bar 4, space 5-7, bar 8-10
  std::vector<std::int64_t> expected = {0, 1, 2, 4, 8, 9, 10};
  EXPECT_EQ(setDots(b), expected);
  EXPECT_EQ(b.width(), 11);
  EXPECT_EQ(b.barcodeWidth(), 11);
}

TEST(BarcodeImageBuilderTest, BarsCrossByteBoundariesAndKeepEarlierDots) {
  ISIBBarcodeBuilder b(5);
  b.setBarElement(15);  // dots 5..19, over three bytes
  EXPECT_EQ(setDots(b), range(5, 20));
  b.setBarcodeWidth(0);
  // A negative space moves the right edge from 20 back to 5, where the next bar starts.
  b.setSpaceElement(-15);  // back to dot 5: drawing again ORs into the line
  b.setBarElement(1);
  // Writing the first byte afresh for the 1-dot bar would have wiped dots 6 and 7.
  EXPECT_EQ(setDots(b), range(5, 20));
}

TEST(BarcodeImageBuilderTest, BarsOfUnsupportedWidthsSetNoDotButAdvance) {
  // A bar of 15 dots is still drawn, as the test above shows; 16 is the first width past that.
  for (const std::int32_t dots : {0, 16, 40}) {
    ISIBBarcodeBuilder b(0);
    b.setBarElement(1);
    b.setBarElement(dots);
    b.setBarElement(1);
    // The skipped bar leaves a gap of its own width: with 16 the dots are 0 and 17 and the width
    // is 18.
    EXPECT_EQ(setDots(b), (std::vector<std::int64_t>{0, 1 + dots})) << dots;
    EXPECT_EQ(b.width(), 2 + dots);
  }
}

TEST(BarcodeImageBuilderTest, BarEndingPastTheLineIsSkippedWhole) {
  // Dots 2046 and 2047 would still fit, but the bar ends at 2049 and is left out as a whole, not
  // clipped.
  ISIBBarcodeBuilder skipped(2046);
  skipped.setBarElement(3);
  EXPECT_EQ(skipped.width(), 2049);
  EXPECT_EQ(skipped.barcodeWidth(), 3);
  ASSERT_NE(skipped.barcodeImage(), nullptr);  // drawn, though every dot fell off the line
  EXPECT_TRUE(setDots(skipped).empty());
  EXPECT_GE(skipped.barcodeImage()->size(), 257u);  // ceil(2049 / 8)

  // Ends exactly at 2048, the last bar that is drawn.
  ISIBBarcodeBuilder fits(2045);
  fits.setBarElement(3);
  EXPECT_EQ(setDots(fits), range(2045, 2048));
}

TEST(BarcodeImageBuilderTest, LineHoldsTheWholeWidthWhenItRunsPastTheLine) {
  // A reader takes ceil(width / 8) bytes; everything from dot 2048 on is blank.
  ISIBBarcodeBuilder b(2000);
  // 40 pairs of 8 dots take the width from 2000 to 2320, which needs 290 bytes.
  for (int i = 0; i < 40; ++i) {
    b.setBarElement(4);
    b.setSpaceElement(4);
  }
  EXPECT_EQ(b.width(), 2320);
  ASSERT_NE(b.barcodeImage(), nullptr);
  EXPECT_GE(b.barcodeImage()->size(), 290u);
  const std::vector<std::int64_t> dots = setDots(b);
  ASSERT_FALSE(dots.empty());
  // The sixth bar covers 2040 to 2043; the next would begin at 2048.
  EXPECT_EQ(dots.back(), 2043);  // the bar at 2048..2051 and all after it are skipped
}

TEST(BarcodeImageBuilderTest, NegativePositionIsTakenAsZero) {
  ISIBBarcodeBuilder b(-30);
  EXPECT_EQ(b.position(), 0);
  EXPECT_EQ(b.width(), 0);
  b.createBarcodeImage("101", 2);
  EXPECT_EQ(setDots(b), (std::vector<std::int64_t>{0, 1, 4, 5}));
  // The setter applies the same lower limit as the constructor.
  b.setPosition(-4);
  EXPECT_EQ(b.position(), 0);
}

TEST(BarcodeImageBuilderTest, PositionRightOfTheLineIsTakenAsItsEnd) {
  // A symbol there has no dot on the line; the line is not sized by the
  // position.
  printer::Code39BuilderImpl b(std::int64_t{1} << 50);
  EXPECT_EQ(b.position(), 2048);
  b.createImage(Bytes{'A'}, printer::SCBBarcodeWidth::Mode1);
  EXPECT_EQ(b.width(), 2048 + 96);
  ASSERT_NE(b.barcodeImage(), nullptr);
  EXPECT_TRUE(setDots(b).empty());
  // 2048 + 96 dots are 2144, or 268 bytes: the line covers the symbol's width although no dot of
  // it is set.
  EXPECT_EQ(b.barcodeImage()->size(), 268u);
  ISIBBarcodeBuilder moved(0);
  moved.setPosition(std::int64_t{1} << 40);
  EXPECT_EQ(moved.position(), 2048);
}

TEST(BarcodeImageBuilderTest, RotateRuleAddsADotPerSpaceAfterABar) {
  ISIBBarcodeBuilder b(0);
  b.setRotateState(1);
  b.createBarcodeImage("101", 1);
  // The one space behind a bar adds its extra dot to barcodeWidth() only; width() stays at the 3
  // dots drawn.
  EXPECT_EQ(b.barcodeWidth(), 4);
  EXPECT_EQ(b.width(), 3);
  EXPECT_EQ(b.rotateState(), 2);
}

TEST(BarcodeImageBuilderTest, HriNeedsTextAndBars) {
  ISIBBarcodeBuilder empty(0);
  // Without bars there is no width to spread the text over, so no image is made.
  empty.createHriImage(Bytes{'1'});
  EXPECT_EQ(empty.hriImage(), nullptr);

  ISIBBarcodeBuilder b(0);
  b.createBarcodeImage(std::string(100, '1'), 1);
  b.createHriImage(Bytes{});
  EXPECT_EQ(b.hriImage(), nullptr);
  b.createHriImage(Bytes{'1'});
  EXPECT_NE(b.hriImage(), nullptr);
  b.createHriImage(Bytes{});  // a new text replaces the old image
  EXPECT_EQ(b.hriImage(), nullptr);
}

TEST(BarcodeImageBuilderTest, HriNeedsTwelveDotsACharacter) {
  ISIBBarcodeBuilder narrow(0);
  // 67 dots for 8 characters leave 8 dots each, too few for a 12-dot glyph, and the text is left
  // out entirely.
  narrow.createBarcodeImage(std::string(67, '1'), 1);
  narrow.createHriImage(Bytes{'1', '2', '3', '4', '5', '6', '7', '8'});  // pitch 8
  EXPECT_EQ(narrow.hriImage(), nullptr);

  ISIBBarcodeBuilder justFits(0);
  justFits.createBarcodeImage(std::string(96, '1'), 1);
  // 96 / 8 is exactly 12, the smallest pitch that still shows text.
  justFits.createHriImage(Bytes{'1', '2', '3', '4', '5', '6', '7', '8'});  // pitch 12
  EXPECT_TRUE(tests::showsText(justFits, Bytes{'1', '2', '3', '4', '5', '6', '7', '8'}, 0, 12));
}

TEST(BarcodeImageBuilderTest, HriIsSpreadEvenlyAndCentred) {
  // 134 dots for 8 characters: pitch 16, 6 dots left over.
  ISIBBarcodeBuilder b(20);
  b.createBarcodeImage(std::string(134, '1'), 1);
  const Bytes text = {'A', 'g', '0', '|', '~', '$', 'W', 'y'};
  b.createHriImage(text);
  // The 5 is half of the 6 dots left over, 3, plus half of the 4 spare dots in a 16-dot cell, 2.
  EXPECT_TRUE(tests::showsText(b, text, 20 + 5, 16));
}

TEST(BarcodeImageBuilderTest, HriImageRowsFollowTheWidth) {
  // ceil(W / 8) bytes a row: 131 dots give 17 bytes.
  ISIBBarcodeBuilder b(3);
  b.createBarcodeImage(std::string(128, '1'), 1);
  b.createHriImage(Bytes{'8'});
  ASSERT_NE(b.hriImage(), nullptr);
  // The row counts the left offset too, 3 + 128 dots, and the text is 24 rows high.
  EXPECT_EQ(b.hriImage()->size(), 24u * 17u);
}

TEST(BarcodeImageBuilderTest, HriCharactersWithoutGlyphKeepTheirCells) {
  ISIBBarcodeBuilder b(0);
  b.createBarcodeImage(std::string(80, '1'), 1);
  b.createHriImage(Bytes{'A', 0x09, 'B', 0xC8, 'C'});  // pitch 16
  // 09 and C8 have no glyph but still take a cell each, so B and C do not move left.
  EXPECT_TRUE(tests::showsText(b, Bytes{'A', ' ', 'B', ' ', 'C'}, 2, 16));
}

TEST(BarcodeImageBuilderTest, SecondSymbolIsDrawnToTheRightOfTheFirst) {
  printer::Jan8BuilderImpl once(4), twice(4);
  once.createImage(Bytes{'1', '2', '3', '4', '5', '6', '7'}, printer::SCBBarcodeWidth::Mode1);
  twice.createImage(Bytes{'1', '2', '3', '4', '5', '6', '7'}, printer::SCBBarcodeWidth::Mode1);
  twice.createImage(Bytes{'1', '2', '3', '4', '5', '6', '7'}, printer::SCBBarcodeWidth::Mode1);
  // An EAN-8 symbol is 67 modules, which makes 134 dots at 2 dots a module.
  EXPECT_EQ(twice.width(), 4 + 2 * 134);
  EXPECT_EQ(twice.barcodeWidth(), 2 * 134);
  std::vector<std::int64_t> expected = setDots(once);
  for (const std::int64_t d : setDots(once)) expected.push_back(d + 134);
  EXPECT_EQ(setDots(twice), expected);
  // The new text line replaces the old one and spreads over both symbols:
  // 268 dots for 8 characters, pitch 33, 4 dots left over.
  EXPECT_TRUE(tests::showsText(twice, Bytes{'1', '2', '3', '4', '5', '6', '7', '0'}, 4 + 12, 33));
}

TEST(HriFontTest, StaysInsideTwelvePixels) {
  for (int code = 0; code <= 255; ++code) {
    for (int row = 0; row < 24; ++row) {
      // A row is 16 bits with the leftmost pixel in the highest bit, so the low four bits lie
      // outside the twelve columns.
      EXPECT_EQ(printer::hriGlyphRow(code, row) & 0x000F, 0) << code << " row " << row;
    }
  }
}

TEST(HriFontTest, PrintableCharactersAreDistinctGlyphs) {
  std::set<std::vector<std::uint16_t>> seen;
  for (int code = 32; code <= 132; ++code) {
    std::vector<std::uint16_t> rows;
    for (int row = 0; row < 24; ++row) rows.push_back(printer::hriGlyphRow(code, row));
    // Of all these codes only the space, 32, may be blank.
    const bool blank = rows == std::vector<std::uint16_t>(24, 0);
    EXPECT_EQ(blank, code == 32) << code;
    // insert() reports false when an equal glyph is already in the set.
    EXPECT_TRUE(seen.insert(rows).second) << "glyph " << code << " repeats another";
  }
  // The codes right outside the table, 31 and 133, and both ends of the byte range give empty
  // rows.
  for (const int code : {0, 31, 133, 255}) {
    for (int row = 0; row < 24; ++row) EXPECT_EQ(printer::hriGlyphRow(code, row), 0) << code;
  }
}

TEST(HriFontTest, DescendersReachBelowTheBaseline) {
  // The lowest row of "g" lies below that of "x", and capitals stand within
  // the rows of "x"'s baseline.
  auto lowestRow = [](int code) {
    // Rows are visited from top to bottom, so the last one with a pixel wins; a blank glyph would
    // leave -1.
    int lowest = -1;
    for (int row = 0; row < 24; ++row) {
      if (printer::hriGlyphRow(code, row)) lowest = row;
    }
    return lowest;
  };
  EXPECT_GT(lowestRow('g'), lowestRow('x'));
  EXPECT_EQ(lowestRow('H'), lowestRow('x'));
  EXPECT_LE(lowestRow('g'), 23);
}

TEST(HriFontTest, SpecialGlyphs) {
  for (int row = 0; row < 24; ++row) {
    // 7FE0 sets columns 1 to 10, the top and bottom edges, and 6060 sets columns 1, 2, 9 and 10,
    // the two sides. Together they form a hollow box with lines two pixels thick.
    const std::uint16_t square = (row == 1 || row == 2 || row == 18 || row == 19) ? 0x7FE0
                                 : (row >= 3 && row <= 17)                         ? 0x6060
                                                                                   : 0;
    EXPECT_EQ(printer::hriGlyphRow(128, row), square) << "row " << row;
  }
  for (const int code : {127, 129, 130, 131, 132}) {
    // Two letters, rows 0 to 9 and 12 to 21.
    for (const int row : {10, 11, 22, 23}) EXPECT_EQ(printer::hriGlyphRow(code, row), 0) << code;
    EXPECT_NE(printer::hriGlyphRow(code, 0), 0) << code;
    EXPECT_NE(printer::hriGlyphRow(code, 12), 0) << code;
  }
  for (int code = 129; code <= 132; ++code) {
    // F on top, the same in all four; the digit below differs.
    EXPECT_EQ(printer::hriGlyphRow(code, 0), 0xFFC0);
    EXPECT_EQ(printer::hriGlyphRow(code, 1), 0xFFC0);
    // Rows 0 to 9 hold the upper letter, so all four codes are compared with 129 there.
    for (int row = 0; row < 10; ++row) EXPECT_EQ(printer::hriGlyphRow(code, row), printer::hriGlyphRow(129, row));
  }
}

TEST(BarcodeImageBuilderFactoryTest, PicksTheSymbologysBuilder) {
  // The number is cast unchecked, so values outside the enumeration reach the factory as well.
  // Position 7 is used to see that it is handed on to the builder.
  auto make = [](std::uint64_t n) {
    return ISIBBarcodeBuilder::createBarcodeImageBuilder(static_cast<SCBBarcodeSymbology>(n), 7);
  };
  EXPECT_NE(dynamic_cast<printer::UpceBuilderImpl*>(make(0).get()), nullptr);
  EXPECT_NE(dynamic_cast<printer::UpcaBuilderImpl*>(make(1).get()), nullptr);
  EXPECT_NE(dynamic_cast<printer::Jan8BuilderImpl*>(make(2).get()), nullptr);
  EXPECT_NE(dynamic_cast<printer::Jan13BuilderImpl*>(make(3).get()), nullptr);
  EXPECT_NE(dynamic_cast<printer::Code39BuilderImpl*>(make(4).get()), nullptr);
  EXPECT_NE(dynamic_cast<printer::ItfBuilderImpl*>(make(5).get()), nullptr);
  EXPECT_NE(dynamic_cast<printer::Code128BuilderImpl*>(make(6).get()), nullptr);
  EXPECT_NE(dynamic_cast<printer::Code93BuilderImpl*>(make(7).get()), nullptr);
  EXPECT_NE(dynamic_cast<printer::Nw7BuilderImpl*>(make(8).get()), nullptr);
  // Numbers past the table fall back to the UPC-E builder, so the factory gives a usable builder
  // even then.
  EXPECT_NE(dynamic_cast<printer::UpceBuilderImpl*>(make(9).get()), nullptr);
  EXPECT_NE(dynamic_cast<printer::UpceBuilderImpl*>(make(~0ull).get()), nullptr);
  EXPECT_EQ(make(4)->position(), 7);
  EXPECT_EQ(make(4)->width(), 7);
}

}  // namespace
