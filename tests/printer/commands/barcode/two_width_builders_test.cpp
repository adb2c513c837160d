/*
 * Draws Code 39, ITF and Codabar symbols and checks them by their width in dots, by decoding the
 * bar line back to text, and in places by the element string they are drawn from. In that string N
 * and W are narrow and wide bars, n and w narrow and wide spaces. draw() constructs a builder,
 * runs createImage once and returns it as its base type, so the tests read results through the
 * shared accessors. Refused input must leave a builder just as it was constructed.
 */
#include "printer/commands/barcode/two_width_builders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/printer/commands/barcode/barcode_decode.h"
#include "tests/printer/commands/barcode/hri_layout.h"

namespace {

using printer::Bytes;
using printer::ISIBBarcodeBuilder;
using printer::SCBBarcodeWidth;
using tests::Symbology;

// Takes the length from the view, so a NUL inside a std::string reaches the builder instead of
// ending the data.
Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The mode is a plain integer so that a test can pass 9, one past the nine modes in the tables
// below, and see it refused.
template <class Builder>
std::unique_ptr<ISIBBarcodeBuilder> draw(std::string_view data, std::uint64_t mode = 0, std::int64_t position = 0) {
  auto b = std::make_unique<Builder>(position);
  b->createImage(bytes(data), static_cast<SCBBarcodeWidth>(mode));
  return b;
}

// width() includes the left offset, so it equals the position when nothing is drawn, while
// barcodeWidth() counts the bars alone and is 0.
void expectAsCreated(const ISIBBarcodeBuilder& b, std::int64_t position) {
  EXPECT_EQ(b.width(), position);
  EXPECT_EQ(b.barcodeWidth(), 0);
  EXPECT_EQ(b.barcodeImage(), nullptr);
  EXPECT_EQ(b.hriImage(), nullptr);
}

// Wide and narrow dots of each width mode.
struct Widths {
  std::int64_t wide;
  std::int64_t narrow;
};
// Both tables are indexed by width mode. Codabar is checked against the Code 39 one.
constexpr Widths kCode39Widths[] = {{6, 2}, {9, 3}, {12, 4}, {5, 2}, {8, 3}, {10, 4}, {4, 2}, {6, 3}, {8, 4}};
constexpr Widths kItfWidths[] = {{5, 2}, {10, 4}, {15, 6}, {4, 2}, {8, 4}, {12, 6}, {6, 2}, {9, 3}, {12, 4}};

// Code 39 --------------------------------------------------------------------

TEST(Code39BuilderTest, ListedSymbol) {
  auto b = draw<printer::Code39BuilderImpl>("ABC");
  EXPECT_EQ(b->width(), 160);  // five characters of 32 dots, gaps included
  // The start and stop stars are not shown. Three characters share 160 dots: pitch 53 and 1 dot
  // left over. That dot and the 41 dots a 12-dot glyph leaves free in its cell, halved, give 21.
  EXPECT_TRUE(tests::showsText(*b, bytes("ABC"), 21, 53));
  const tests::Decoded d = tests::decodeBarLine(*b, Symbology::Code39);
  ASSERT_TRUE(d.found);
  EXPECT_EQ(d.text, "ABC");
}

TEST(Code39BuilderTest, EveryCharacterDecodes) {
  const std::string all = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
  // Position 17 is not a multiple of 8, so the bars start inside a byte.
  auto b = draw<printer::Code39BuilderImpl>(all, 0, 17);
  const tests::Decoded d = tests::decodeBarLine(*b, Symbology::Code39);
  ASSERT_TRUE(d.found);
  EXPECT_EQ(d.text, all);
}

TEST(Code39BuilderTest, EveryWidthMode) {
  for (std::uint64_t mode = 0; mode < 9; ++mode) {
    auto b = draw<printer::Code39BuilderImpl>("X1-", mode, 5);
    // Each character: six narrow and three wide elements and a narrow gap.
    const Widths w = kCode39Widths[mode];
    // Five characters, counting start and stop. Mode 1 gives 5 + 5 * (7 * 3 + 3 * 9) = 245.
    EXPECT_EQ(b->width(), 5 + 5 * (7 * w.narrow + 3 * w.wide)) << mode;
    const tests::Decoded d = tests::decodeBarLine(*b, Symbology::Code39);
    EXPECT_TRUE(d.found && d.text == "X1-") << mode;
  }
}

// One bad character refuses the whole data. Lower case is not folded to upper case, and a star is
// refused as data although the builder draws it as start and stop.
TEST(Code39BuilderTest, Refusals) {
  for (const std::string& data : std::vector<std::string>{"", "abc", "A*B", "*", "A\x01", std::string("A\0", 2), "\xC4"}) {
    SCOPED_TRACE(data);
    expectAsCreated(*draw<printer::Code39BuilderImpl>(data, 0, 4), 4);
  }
  expectAsCreated(*draw<printer::Code39BuilderImpl>("ABC", 9, 4), 4);
  EXPECT_FALSE(printer::Code39BuilderImpl::createElementString(bytes("a")));
}

TEST(Code39BuilderTest, ElementString) {
  // Start/stop "*", then "A", each with its gap.
  EXPECT_EQ(printer::Code39BuilderImpl::createElementString(bytes("A")),
            std::string("NwNnWnWnNn") + "WnNnNwNnWn" + "NwNnWnWnNn");
}

// ITF --------------------------------------------------------------------------

TEST(ItfBuilderTest, ListedSymbol) {
  auto b = draw<printer::ItfBuilderImpl>("1234");
  // In mode 0 a pair takes 6 * 2 + 4 * 5 = 32 dots, the start 8 and the stop 9, so two pairs make
  // 2 * 32 + 17 = 81.
  EXPECT_EQ(b->width(), 81);
  EXPECT_TRUE(tests::showsText(*b, bytes("1234"), 4, 20));
  // Too short for the decoder: the elements, bars of 1 and 3 interleaved with
  // spaces of 2 and 4.
  EXPECT_EQ(printer::ItfBuilderImpl::createElementString(bytes("1234")),
            "NnNn" "WnNwNnNnWw" "WnWnNwNnNw" "WnN");
}

TEST(ItfBuilderTest, OddLengthGetsALeadingZero) {
  auto odd = draw<printer::ItfBuilderImpl>("123");
  auto even = draw<printer::ItfBuilderImpl>("0123");
  ASSERT_NE(odd->barcodeImage(), nullptr);
  EXPECT_EQ(*odd->barcodeImage(), *even->barcodeImage());
  EXPECT_EQ(odd->width(), even->width());
  EXPECT_EQ(*odd->hriImage(), *even->hriImage());  // shows 0123

  // Six digits after padding, long enough for the decoder, which the four digits above are not.
  auto longer = draw<printer::ItfBuilderImpl>("12345");
  const tests::Decoded d = tests::decodeBarLine(*longer, Symbology::ITF);
  ASSERT_TRUE(d.found);
  EXPECT_EQ(d.text, "012345");
}

TEST(ItfBuilderTest, EveryDigitAndWidthModeDecodes) {
  const std::string digits = "01234567890987654321";
  for (std::uint64_t mode = 0; mode < 9; ++mode) {
    auto b = draw<printer::ItfBuilderImpl>(digits, mode, 3);
    // Each pair: ten elements, four of them wide; start 4 narrow; stop 1 wide 2 narrow.
    const Widths w = kItfWidths[mode];
    // Mode 0 gives 3 + 10 * 32 + 8 + 5 + 4 = 340 for the ten pairs.
    EXPECT_EQ(b->width(), 3 + 10 * (6 * w.narrow + 4 * w.wide) + 4 * w.narrow + w.wide + 2 * w.narrow) << mode;
    const tests::Decoded d = tests::decodeBarLine(*b, Symbology::ITF);
    EXPECT_TRUE(d.found && d.text == digits) << mode;
  }
}

TEST(ItfBuilderTest, Refusals) {
  for (const std::string data : {"", "12A4", "123A", "A", "1 23"}) {
    SCOPED_TRACE(data);
    expectAsCreated(*draw<printer::ItfBuilderImpl>(data, 0, 8), 8);
  }
  expectAsCreated(*draw<printer::ItfBuilderImpl>("1234", 9, 8), 8);
  // Unlike createImage, this step adds no leading zero, so an odd number of digits is refused
  // here.
  EXPECT_FALSE(printer::ItfBuilderImpl::createElementString(bytes("123")));
}

// Codabar ------------------------------------------------------------------------

TEST(Nw7BuilderTest, ListedSymbol) {
  auto b = draw<printer::Nw7BuilderImpl>("A1234B");
  // In mode 0 a digit takes 24 dots and a start or stop letter 28, gap included: 4 * 24 + 2 * 28 =
  // 152.
  EXPECT_EQ(b->width(), 152);
  const tests::Decoded d = tests::decodeBarLine(*b, Symbology::Codabar);
  ASSERT_TRUE(d.found);
  EXPECT_EQ(d.text, "A1234B");

  // Case changes nothing in the bars, but the text line keeps the letters as they were given.
  auto lower = draw<printer::Nw7BuilderImpl>("a1234b");
  EXPECT_EQ(*lower->barcodeImage(), *b->barcodeImage());
  // 6 characters in 152 dots: pitch 25, 2 dots left over.
  EXPECT_TRUE(tests::showsText(*lower, bytes("a1234b"), 7, 25));
  EXPECT_TRUE(tests::showsText(*b, bytes("A1234B"), 7, 25));
}

TEST(Nw7BuilderTest, EveryCharacterAndWidthModeDecodes) {
  // Each string opens and closes with a letter from A to D, which Codabar needs to be decodable.
  for (const std::string data : {"A0123456789B", "C-$:/.+D", "D5555D", "B01234A", "D9876C"}) {
    for (std::uint64_t mode = 0; mode < 9; ++mode) {
      auto b = draw<printer::Nw7BuilderImpl>(data, mode, 11);
      const tests::Decoded d = tests::decodeBarLine(*b, Symbology::Codabar);
      EXPECT_TRUE(d.found && d.text == data) << data << " mode " << mode << ": " << d.text;
    }
  }
}

TEST(Nw7BuilderTest, StartAndStopAreTheCallers) {
  // Nothing is added: data without start and stop letters, or with letters
  // inside, is drawn just as given.
  EXPECT_EQ(printer::Nw7BuilderImpl::createElementString(bytes("1")), "NnNnWwNn");
  // The last n of a character is its gap, so characters join with nothing between them.
  EXPECT_EQ(printer::Nw7BuilderImpl::createElementString(bytes("12")), "NnNnWwNn" "NnNwNnWn");
  auto plain = draw<printer::Nw7BuilderImpl>("1234");
  EXPECT_EQ(plain->width(), 96);
  auto inner = draw<printer::Nw7BuilderImpl>("A12A34B");
  // Four digits and three letters: 4 * 24 + 3 * 28 = 180.
  EXPECT_EQ(inner->width(), 180);
  EXPECT_EQ(printer::Nw7BuilderImpl::createElementString(bytes("A12A34B")),
            *printer::Nw7BuilderImpl::createElementString(bytes("A12")) +
                *printer::Nw7BuilderImpl::createElementString(bytes("A34B")));
  // Every width mode scales the same elements.
  for (std::uint64_t mode = 0; mode < 9; ++mode) {
    const Widths w = kCode39Widths[mode];
    EXPECT_EQ(draw<printer::Nw7BuilderImpl>("1", mode)->width(), 6 * w.narrow + 2 * w.wide) << mode;
  }
}

TEST(Nw7BuilderTest, Refusals) {
  // Letters past D are refused in either case. The explicit length keeps the NUL in the middle of
  // the data.
  for (const std::string& data : std::vector<std::string>{"", "A12E", "A1 2B", "A*B", "e", std::string("A\0B", 3)}) {
    SCOPED_TRACE(data);
    expectAsCreated(*draw<printer::Nw7BuilderImpl>(data, 0, 2), 2);
  }
  expectAsCreated(*draw<printer::Nw7BuilderImpl>("A1234B", 9, 2), 2);
}

}  // namespace
