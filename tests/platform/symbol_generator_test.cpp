/*
 * Reads the drawn QR and PDF417 symbols back pixel by pixel and compares them with the layout the
 * two standards lay down. Text goes in through bytes(), and dark() turns a pixel of the result
 * into a module. A request that cannot be met shows as an empty image, so the refusal tests look
 * only at empty().
 */
#include "platform/symbol_generator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::Image;

// Reading a module also checks its pixel: a transparent or grey one fails the running test,
// whatever the caller does with the result.
bool dark(const Image& image, std::int64_t x, std::int64_t y) {
  const platform::ARGBPixel& p = image.at(x, y);
  EXPECT_EQ(p.alpha, 255);
  EXPECT_TRUE(p.red == p.green && p.green == p.blue && (p.red == 0 || p.red == 255));
  return p.red == 0;
}

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(SymbolGeneratorTest, QrCodeHasOnePixelPerModuleAndAQuietZoneOfFour) {
  const Image image = platform::generateQrCode(bytes("HELLO"), platform::QrCorrectionLevel::L);
  ASSERT_EQ(image.pixelWidth(), 21 + 8);  // version 1
  ASSERT_EQ(image.pixelHeight(), 21 + 8);
  for (std::int64_t i = 0; i < image.pixelWidth(); ++i) {
    for (std::int64_t q = 0; q < 4; ++q) {
      EXPECT_FALSE(dark(image, i, q));
      EXPECT_FALSE(dark(image, q, i));
      EXPECT_FALSE(dark(image, i, image.pixelHeight() - 1 - q));
      EXPECT_FALSE(dark(image, image.pixelWidth() - 1 - q, i));
    }
  }
  // The top-left finder pattern: a dark 7 x 7 ring, a light ring, a dark 3 x 3 centre.
  for (std::int64_t y = 0; y < 7; ++y) {
    for (std::int64_t x = 0; x < 7; ++x) {
      // x and y count from the finder's own corner, and the 4 added below steps over the quiet
      // zone. Module (1,1) is in neither square and must be light; (3,3) is in the centre.
      const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
      const bool centre = x >= 2 && x <= 4 && y >= 2 && y <= 4;
      EXPECT_EQ(dark(image, x + 4, y + 4), ring || centre) << x << "," << y;
    }
  }
}

TEST(SymbolGeneratorTest, QrCodeKeepsNulBytesAndRefusesWhatNoSymbolHolds) {
  // Cut at the NUL, this would encode as "A" alone and match b. Both texts fit the smallest
  // symbol, so the widths agree and only the pixels can differ.
  const std::vector<std::uint8_t> withNul = {'A', 0x00, 'B'};
  const Image a = platform::generateQrCode(withNul, platform::QrCorrectionLevel::M);
  const Image b = platform::generateQrCode(bytes("A"), platform::QrCorrectionLevel::M);
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.pixelWidth(), b.pixelWidth());
  EXPECT_NE(a.pixels(), b.pixels());
  EXPECT_TRUE(platform::generateQrCode({}, platform::QrCorrectionLevel::M).empty());
  // 2953 bytes is the most the largest QR symbol holds at level L, so one more has to be refused.
  EXPECT_TRUE(platform::generateQrCode(std::vector<std::uint8_t>(2954, 0xA5), platform::QrCorrectionLevel::L).empty());
  EXPECT_FALSE(platform::generateQrCode(std::vector<std::uint8_t>(2953, 0xA5), platform::QrCorrectionLevel::L).empty());
}

TEST(SymbolGeneratorTest, Pdf417HasThreePixelsPerRowAndAQuietZoneOfTwoAcross) {
  const Image image = platform::generatePdf417(bytes("PDF417 row test"), 10, 4, 2);
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(image.pixelWidth(), 17 * 4 + 69 + 4);  // start, left indicator, 4 columns, right indicator, stop
  EXPECT_EQ(image.pixelHeight(), 10 * 3);
  const std::string start = "11111111010101000";
  for (std::int64_t y = 0; y < image.pixelHeight(); ++y) {
    for (std::int64_t x = 0; x < image.pixelWidth(); ++x) {
      EXPECT_EQ(dark(image, x, y), dark(image, x, y / 3 * 3)) << x << "," << y;  // rows come in threes
    }
    for (std::int64_t q : {0, 1}) {
      EXPECT_FALSE(dark(image, q, y));
      EXPECT_FALSE(dark(image, image.pixelWidth() - 1 - q, y));
    }
    for (std::size_t i = 0; i < start.size(); ++i) {
      EXPECT_EQ(dark(image, 2 + static_cast<std::int64_t>(i), y), start[i] == '1') << i;
    }
  }
}

TEST(SymbolGeneratorTest, Pdf417RefusesWhatItCannotMake) {
  EXPECT_TRUE(platform::generatePdf417({}, 0, 0, 2).empty());
  // PDF417 holds roughly 1100 bytes at best, so 2000 fit in no shape.
  EXPECT_TRUE(platform::generatePdf417(std::vector<std::uint8_t>(2000, 0xA5), 0, 0, 2).empty());
  // A level outside 0..8 is the automatic one, not a failure.
  EXPECT_FALSE(platform::generatePdf417(bytes("ABC"), 0, 2, 11).empty());
  EXPECT_FALSE(platform::generatePdf417(bytes("ABC"), 0, 2, platform::kPdf417AutomaticLevel).empty());
}

}  // namespace
