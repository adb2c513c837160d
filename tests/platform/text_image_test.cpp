/*
 * Draws strings through imageWithString and checks the size and pixels of what comes back. Most
 * expectations are relations between two drawings, such as wider, taller or equal, so they do not
 * hang on exact glyph shapes. Where numbers are needed they come from the advance of the
 * monospaced font or from the height of one drawn line. The last tests compare whole images:
 * threads against a single drawing, and imageWithString against imageWithStringInOnePiece as the
 * reference.
 */
#include "platform/text_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::Font;
using platform::Image;
using platform::imageWithString;

// The optional is dereferenced unchecked, so pass only sizes that fontWithName accepts; 0 or 10001
// would give nothing to dereference.
Font menlo(double size = 25) { return *Font::fontWithName("Menlo", size); }

std::string lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "Line " + std::to_string(i) + "\n";
  return text;
}

bool allOpaque(const Image& image) {
  for (const auto& p : image.pixels())
    if (p.alpha != 255) return false;
  return true;
}

// White sums to 765, and 381 is 3 x 127, so a pixel counts as ink when its mean is below 127. The
// pale edges of smoothed glyphs do not count.
bool hasInk(const Image& image) {
  for (const auto& p : image.pixels())
    if (p.red + p.green + p.blue < 381) return true;
  return false;
}

// The top-left width x height pixels of two images are the same.
bool sameCorner(const Image& a, const Image& b, std::int64_t width, std::int64_t height) {
  // The caller picks a width and height that lie within both images.
  for (std::int64_t y = 0; y < height; ++y)
    for (std::int64_t x = 0; x < width; ++x)
      if (!(a.at(x, y) == b.at(x, y))) return false;
  return true;
}

TEST(TextImage, NothingToDrawGivesNoImage) {
  // NaN compares false with every number, so a plain width < 1 test would let it through. 0.5 is
  // positive but holds no whole pixel.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* text;
    double width;
  } cases[] = {
      {"", 576}, {"\n\n", 576}, {"Hi", 0.5}, {"Hi", 0}, {"Hi", -576}, {"Hi", nan},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.width));
    EXPECT_FALSE(imageWithString(c.text, menlo(), c.width).has_value());
  }
}

TEST(TextImage, FontsNeedANameAndAUsableSize) {
  for (const double size : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), 10001.0})
    EXPECT_FALSE(Font::fontWithName("Menlo", size).has_value()) << size;
  EXPECT_FALSE(Font::fontWithName("", 25).has_value());
  EXPECT_DOUBLE_EQ(Font::fontWithName("Menlo", 12.5)->pointSize(), 12.5);
}

TEST(TextImage, IsNeverWiderThanThePaperAndDrawsBlackOnOpaqueWhite) {
  std::string words;
  for (int i = 0; i < 80; ++i) words += "receipt ";
  const struct {
    std::string text;
    double width;
  } cases[] = {
      {"Hi", 576},
      {words, 576},
      {words, 383.9},
      {std::string(300, 'W'), 576},  // one word longer than a line
      {std::string(300, 'W'), 100},
      {"\xE4\xB8\xAD\xE6\x96\x87 \xC3\xA9t\xC3\xA9 \xF0\x9F\x99\x82 caf\xC3\xA9", 40},
      {"tab\tseparated\tcolumns\tthat\trun\tlong", 200},
      {"W", 1.5},  // narrower than one glyph
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20) + " at " + std::to_string(c.width));
    const auto image = imageWithString(c.text, menlo(), c.width);
    ASSERT_TRUE(image.has_value());
    EXPECT_GT(image->pixelWidth(), 0);
    // A fractional width rounds down, never up: 383.9 allows at most 383 pixels.
    EXPECT_LE(static_cast<double>(image->pixelWidth()), c.width);
    EXPECT_DOUBLE_EQ(image->scale(), 1.0);
    EXPECT_TRUE(allOpaque(*image));
    // A strip one pixel wide may hold no dark pixel, so the 1.5 case is not asked for ink.
    if (c.width > 20) {
      EXPECT_TRUE(hasInk(*image));
    }
  }
}

TEST(TextImage, ShortTextTakesOnlyTheWidthItUses) {
  const auto image = imageWithString("Hi", menlo(), 576);
  ASSERT_TRUE(image.has_value());
  // Two characters at 25 pixels take about 30, far from the 576 allowed.
  EXPECT_LT(image->pixelWidth(), 100);
}

TEST(TextImage, TheFontIsMonospacedAtAnAbsolutePixelSize) {
  // DejaVu Sans Mono advances 1233/2048 of its size per character: ten
  // characters at 25 pixels are about 150 pixels wide, whatever they are.
  const auto wide = imageWithString("MMMMMMMMMM", menlo(25), 576);
  const auto narrow = imageWithString("iiiiiiiiii", menlo(25), 576);
  ASSERT_TRUE(wide && narrow);
  EXPECT_EQ(wide->pixelWidth(), narrow->pixelWidth());
  // The product is about 150.5, so widths from 145 to 156 pass.
  EXPECT_NEAR(static_cast<double>(wide->pixelWidth()), 10 * 25 * 1233.0 / 2048, 6);
  const auto larger = imageWithString("MMMMMMMMMM", menlo(50), 576);
  ASSERT_TRUE(larger.has_value());
  EXPECT_NEAR(static_cast<double>(larger->pixelWidth()), 2.0 * static_cast<double>(wide->pixelWidth()), 6);
  EXPECT_GT(larger->pixelHeight(), wide->pixelHeight());
}

TEST(TextImage, MoreLinesGiveATallerImage) {
  // Starting from 0, even the single line has to have some height; after that each count must beat
  // the one before.
  std::int64_t previous = 0;
  for (const int count : {1, 2, 5, 20, 100}) {
    const auto image = imageWithString(lines(count), menlo(), 576);
    ASSERT_TRUE(image.has_value());
    EXPECT_GT(image->pixelHeight(), previous) << count;
    previous = image->pixelHeight();
  }
  // Wrapping makes lines too: the same words in a narrower box.
  std::string words;
  // These 300 characters are about 15 pixels wide each. A 576 box takes 7 words to a line and a
  // 200 box takes 2, so roughly 9 lines stand against 30.
  for (int i = 0; i < 60; ++i) words += "word ";
  const auto wide = imageWithString(words, menlo(), 576);
  const auto narrow = imageWithString(words, menlo(), 200);
  ASSERT_TRUE(wide && narrow);
  EXPECT_GT(narrow->pixelHeight(), wide->pixelHeight());
}

TEST(TextImage, TextTallerThanTheBoxIsCutWithAnEllipsisOnTheLastLine) {
  const auto one = imageWithString("Line 1", menlo(), 576);
  ASSERT_TRUE(one.has_value());
  const std::int64_t lineHeight = one->pixelHeight();
  // The division drops the part line: at 30 pixels a line, 333 lines fit and fill 9990 of the
  // 10000. The 500 lines below overflow as long as a line is taller than 20 pixels.
  const int fitting = static_cast<int>(10000 / lineHeight);

  const auto five = imageWithString(lines(500), menlo(), 576);
  const auto thousand = imageWithString(lines(1000), menlo(), 576);
  const auto exact = imageWithString(lines(fitting), menlo(), 576);
  ASSERT_TRUE(five && thousand && exact);
  EXPECT_LE(five->pixelHeight(), 10000);
  // The cut falls between lines: the long text keeps as many whole lines as the one that just
  // fits.
  EXPECT_EQ(five->pixelHeight(), exact->pixelHeight());
  // Whatever follows the box is not seen.
  ASSERT_EQ(thousand->pixelWidth(), five->pixelWidth());
  ASSERT_EQ(thousand->pixelHeight(), five->pixelHeight());
  EXPECT_EQ(five->pixels(), thousand->pixels());
  // The lines that fit are drawn as they are; the last one ends in an
  // ellipsis, which the text that fits exactly does not have.
  EXPECT_GT(five->pixelWidth(), exact->pixelWidth());
  // The last line is left out because the ellipsis changes it, and the comparison stops at the
  // width of the narrower image.
  EXPECT_TRUE(sameCorner(*five, *exact, exact->pixelWidth(), five->pixelHeight() - lineHeight));
}

TEST(TextImage, OneParagraphFarTallerThanTheBoxStillFillsIt) {
  // Long enough that its unwrapped width overflows Pango's units.
  std::string text;
  // Pango counts 1024 units to the pixel in a 32-bit int, which ends near 2.1 million pixels. 4000
  // words of over 40 characters at 15 pixels each pass 2.4 million.
  for (int i = 0; i < 4000; ++i) text += "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx ";
  const auto image = imageWithString(text, menlo(), 576);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->pixelWidth(), 576);
  // Less than 100 pixels may stay empty at the bottom, so an overflow that lost lines would show
  // here.
  EXPECT_GT(image->pixelHeight(), 9900);
  EXPECT_LE(image->pixelHeight(), 10000);
}

TEST(TextImage, BadUtf8IsDrawnNotRefused) {
  // The explicit length of 11 keeps the NUL and the "ok" after it; without it the string would end
  // at the NUL. The bytes FF and FE occur nowhere in valid UTF-8.
  const auto image = imageWithString(std::string("ok \xFF\xFE ok\0ok", 11), menlo(), 576);
  ASSERT_TRUE(image.has_value());
  EXPECT_TRUE(hasInk(*image));
}

TEST(TextImage, DrawingsFromManyThreadsMatchOneAlone) {
  const std::string text = lines(30);
  const auto alone = imageWithString(text, menlo(), 576);
  ASSERT_TRUE(alone.has_value());
  // The vector has its full size before any thread starts, so each thread writes its own element
  // and nothing moves under the references.
  std::vector<std::optional<Image>> results(6);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&] { r = imageWithString(text, menlo(), 576); });
  // Joining comes before the results are read; without it the reads below would race with the
  // writes.
  for (auto& t : threads) t.join();
  for (const auto& r : results) {
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->pixels(), alone->pixels());
  }
}

TEST(TextImage, ParagraphByParagraphDrawsWhatOneLayoutDraws) {
  std::string receipt;
  for (int i = 1; i <= 60; ++i) receipt += std::to_string(i % 4 + 1) + " x Item number " + std::to_string(i) + "\t9.99\n";
  std::string wrapped;
  for (int i = 0; i < 12; ++i) wrapped += "a line of many words that wraps inside the box " + std::to_string(i) + "\n";
  // Order matters here: the receipt is drawn twice, then at another size and in another width, so
  // anything wrongly carried over from an earlier drawing would show as a difference. The digits
  // after the Hebrew line have no strong direction of their own, so their placing can depend on
  // the paragraph before.
  const struct {
    const char* what;
    std::string text;
    double size;
    double width;
  } cases[] = {
      {"a receipt", receipt, 25, 576},
      {"a receipt, drawn again", receipt, 25, 576},
      {"the same lines at another size", receipt, 19.5, 576},
      {"the same lines in a narrower box", receipt, 25, 300.5},
      {"wrapped lines", wrapped, 25, 200},
      {"blank lines, a trailing feed", "\n\nTotal\n\n  9.99\n", 25, 576},
      {"carriage returns", "one\r\ntwo\rthree\r\n\r\nfour", 25, 576},
      {"accents, other scripts, emoji", "Caf\xC3\xA9 \xC3\x93l\n\xE4\xB8\xAD\xE6\x96\x87\n\xF0\x9F\x99\x82 ok\nZ\xCC\x81\xCC\x81\xCC\x81\xCC\x81", 25,
       576},
      {"right to left, then neutral", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\n123\n456", 25, 576},
      {"a word wider than the box", "x\n" + std::string(80, 'W') + "\ny", 25, 300},
      {"only blanks", "  \n \n\t", 25, 576},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto pieces = imageWithString(c.text, menlo(c.size), c.width);
    const auto whole = platform::imageWithStringInOnePiece(c.text, menlo(c.size), c.width);
    ASSERT_EQ(pieces.has_value(), whole.has_value());
    // Both gave no image, which the check above accepts as agreement, so there are no pixels to
    // compare.
    if (!whole) continue;
    ASSERT_EQ(pieces->pixelWidth(), whole->pixelWidth());
    ASSERT_EQ(pieces->pixelHeight(), whole->pixelHeight());
    EXPECT_TRUE(pieces->pixels() == whole->pixels());
  }
}

}  // namespace
