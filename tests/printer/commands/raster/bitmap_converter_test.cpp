/*
 * Checks how an image becomes a canvas of black and white dots: its size after scaling and
 * turning, the black test, the grey levels, and the diffusion that spreads grey over neighbouring
 * dots. A converter is built straight from an image and its options and is then read through its
 * size, dot and grey queries. Expected values come from hand-worked tables or from simple
 * reference versions run over seeded random images. Input that cannot be converted must give a
 * converter of size 0 by 0 that answers white.
 */
#include "printer/commands/raster/bitmap_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/log.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/diffusion_reference.h"

namespace {

using platform::ARGBPixel;
using platform::Image;
using printer::SCBBitmapConverter;
using Rot = printer::SCBBitmapConverterRotation;

// The width and height count stored pixels. A scale above 1 makes the image report a smaller
// logical size, 800 pixels at scale 2 being 400.
Image solid(std::int64_t w, std::int64_t h, ARGBPixel p, double scale = 1.0) {
  Image img(w, h, scale);
  for (auto& q : img.pixels()) q = p;
  return img;
}

const ARGBPixel kWhite{255, 255, 255, 255};
const ARGBPixel kBlack{255, 0, 0, 0};

// A width of 0 or less means the image's own width. The turn comes before the scaling: 400 x 100
// turned right is 100 x 400, so a width of 200 doubles it to 200 x 800. Without bothScale the
// turned height stays at 400. Rotation values outside the enum act as Normal.
TEST(BitmapConverter, TargetSizeRules) {
  const Image img = solid(400, 100, kWhite);
  struct Case {
    std::int64_t width;
    bool bothScale;
    Rot rotation;
    std::int64_t w, h;
  };
  const Case cases[] = {
      {200, true, Rot::Normal, 200, 50},
      {200, false, Rot::Normal, 200, 100},
      {0, true, Rot::Normal, 400, 100},
      {-1, true, Rot::Normal, 400, 100},
      {-1, false, Rot::Normal, 400, 100},
      {800, true, Rot::Normal, 800, 200},
      {200, true, Rot::Right90, 200, 800},
      {200, true, Rot::Left90, 200, 800},
      {200, false, Rot::Right90, 200, 400},
      {-1, true, Rot::Right90, 100, 400},
      {200, true, Rot::Rotate180, 200, 50},
      {200, true, static_cast<Rot>(7), 200, 50},
      {200, true, static_cast<Rot>(-1), 200, 50},
      {333, true, Rot::Normal, 333, 83},  // 83.25 truncated
  };
  for (const auto& c : cases) {
    SCBBitmapConverter conv(&img, false, c.width, c.bothScale, c.rotation);
    EXPECT_EQ(conv.width(), c.w) << c.width << " " << c.bothScale << " " << static_cast<int>(c.rotation);
    EXPECT_EQ(conv.height(), c.h) << c.width << " " << c.bothScale << " " << static_cast<int>(c.rotation);
  }
}

TEST(BitmapConverter, SizeComesFromTheLogicalSizeOfScaledImages) {
  const Image twice = solid(800, 200, kWhite, 2.0);  // reports 400 x 100
  SCBBitmapConverter own(&twice, false, -1, true, Rot::Normal);
  EXPECT_EQ(own.width(), 400);
  EXPECT_EQ(own.height(), 100);
  // Half pixels are cut off and not rounded, so 1.5 x 2.5 gives 1 x 2.
  const Image fractional = solid(3, 5, kWhite, 2.0);  // 1.5 x 2.5
  SCBBitmapConverter small(&fractional, false, -1, false, Rot::Normal);
  EXPECT_EQ(small.width(), 1);
  EXPECT_EQ(small.height(), 2);
}

TEST(BitmapConverter, TurnsMoveTheTopLeftCorner) {
  // A 400 x 100 white image with a 20 x 20 black square at its top left.
  Image img = solid(400, 100, kWhite);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) img.at(x, y) = kBlack;
  struct Case {
    Rot rotation;
    bool right, bottom;  // where the square must end up
  };
  const Case cases[] = {{Rot::Normal, false, false},
                        {Rot::Right90, true, false},
                        {Rot::Left90, false, true},
                        {Rot::Rotate180, true, true}};
  for (const auto& c : cases) {
    SCBBitmapConverter conv(&img, false, 200, true, c.rotation);
    const std::int64_t w = conv.width(), h = conv.height();
    // Reads a dot two in from the chosen edges. The square is 10 dots wide at half scale and 40
    // when turned and doubled, so the probe lies well inside it and clear of edges blurred by
    // resampling.
    auto corner = [&](bool right, bool bottom) {
      return conv.isPixelBlack(right ? w - 3 : 2, bottom ? h - 3 : 2);
    };
    // All four corners are read for each rotation, so the square must be in the right one and
    // missing from the other three.
    for (bool right : {false, true})
      for (bool bottom : {false, true})
        EXPECT_EQ(corner(right, bottom), right == c.right && bottom == c.bottom)
            << "rotation " << static_cast<int>(c.rotation) << " corner " << right << bottom;
  }
}

// Draws the canvas as text, with # for black, so a mismatch shows the whole picture.
std::vector<std::string> canvasRows(const SCBBitmapConverter& conv) {
  std::vector<std::string> rows;
  for (std::int64_t y = 0; y < conv.height(); ++y) {
    std::string row;
    for (std::int64_t x = 0; x < conv.width(); ++x) row += conv.isPixelBlack(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(BitmapConverter, UnscaledTurnsFollowTheTurningTableExactly) {
  // At the image's own size nothing is resampled, so every dot is exact.
  const Image img = tests::pattern({
      "##. ",
      "#...",
      ". .#",
  });
  struct Case {
    Rot rotation;
    std::vector<std::string> rows;
  };
  // A right turn reads the columns bottom up: the first column, #, # and a dot from the top,
  // becomes the row .## at the top. A left turn reads them top down, starting from the last
  // column, which gives ..# as its first row.
  const Case cases[] = {
      {Rot::Normal, {"##..", "#...", "...#"}},
      {Rot::Right90, {".##", "..#", "...", "#.."}},
      {Rot::Left90, {"..#", "...", "#..", "##."}},
      {Rot::Rotate180, {"#...", "...#", "..##"}},
  };
  for (const auto& c : cases) {
    SCBBitmapConverter conv(&img, false, -1, true, c.rotation);
    EXPECT_EQ(canvasRows(conv), c.rows) << static_cast<int>(c.rotation);
  }
}

// A pixel is black when red, green and blue add up to less than 381 and alpha is not 0: 127 + 127
// + 126 = 380 is black and 381 is not. The colours already include the opacity, so white at 40 %
// has 102 in each channel, a sum of 306, and counts as black.
TEST(BitmapConverter, BlackTest) {
  struct Case {
    ARGBPixel pixel;
    bool black;
  };
  const Case cases[] = {
      {{255, 127, 127, 126}, true},  {{255, 127, 127, 127}, false}, {{255, 0, 0, 0}, true},
      {{255, 255, 255, 255}, false}, {{0, 0, 0, 0}, false},         {{0, 10, 10, 10}, false},
      {{128, 128, 128, 128}, false},  // white at half opacity
      {{102, 102, 102, 102}, true},   // white at 40 %
      {{1, 0, 0, 0}, true},          {{255, 255, 125, 0}, true},    {{255, 255, 126, 0}, false},
  };
  for (const auto& c : cases) {
    const Image img = solid(1, 1, c.pixel);
    SCBBitmapConverter conv(&img, false, -1, true, Rot::Normal);
    ASSERT_EQ(conv.width(), 1);
    EXPECT_EQ(conv.isPixelBlack(0, 0), c.black)
        << int(c.pixel.alpha) << " " << int(c.pixel.red) << " " << int(c.pixel.green) << " " << int(c.pixel.blue);
  }
}

// Half the sum is truncated and then capped: 85 + 85 + 85 = 255 gives 127, 170 + 170 + 170 = 510
// gives 255, and full white at 765 is cut to 255. Alpha 0 gives 255 whatever colour is stored.
TEST(BitmapConverter, GreyLevelIsHalfTheSumCappedAndWhiteWhenTransparent) {
  struct Case {
    ARGBPixel pixel;
    std::int64_t grey;
  };
  const Case cases[] = {{{255, 128, 128, 128}, 192}, {{255, 0, 0, 0}, 0},         {{255, 1, 0, 0}, 0},
                        {{255, 1, 1, 1}, 1},         {{255, 85, 85, 84}, 127},    {{255, 85, 85, 85}, 127},
                        {{255, 85, 85, 86}, 128},    {{255, 170, 170, 169}, 254}, {{255, 170, 170, 170}, 255},
                        {{255, 255, 255, 255}, 255}, {{0, 0, 0, 0}, 255},         {{0, 40, 0, 0}, 255}};
  for (const auto& c : cases) {
    const Image img = solid(1, 1, c.pixel);
    SCBBitmapConverter conv(&img, false, -1, true, Rot::Normal);
    EXPECT_EQ(conv.getPixelGrayLevel(0, 0), c.grey) << int(c.pixel.red) << " " << int(c.pixel.blue);
  }
}

// The dots and grey levels of whole rows against the rules themselves, at
// widths around the sixteen pixels that the converter takes at a time.
TEST(BitmapConverter, PlainDotsAndGreysFollowTheRulesOverWholeRows) {
  // Colours on either side of the black threshold and the grey cap, along with transparent and
  // faint ones, which random noise would seldom hit.
  const std::vector<ARGBPixel> edges = {{255, 127, 127, 126}, {255, 127, 127, 127}, {0, 0, 0, 0},
                                        {0, 10, 10, 10},      {128, 128, 128, 128}, {102, 102, 102, 102},
                                        {255, 255, 255, 255}, {1, 0, 0, 0},         {255, 170, 170, 170},
                                        {255, 170, 170, 169}, {255, 200, 200, 200}, {255, 0, 0, 1}};
  std::mt19937 rng(11);
  // The widths lie on both sides of 16 and 32, and 577 is 36 blocks of sixteen plus one pixel, so
  // rows with and without a remainder are covered.
  for (const std::int64_t w : {1, 7, 15, 16, 17, 31, 32, 33, 577}) {
    Image img(w, 5);
    // About a third of the pixels come from the edge list and the rest are noise, so both kinds
    // can meet within one block of sixteen.
    for (auto& p : img.pixels())
      p = rng() % 3 == 0 ? edges[rng() % edges.size()] : tests::noiseImage(1, 1, rng()).at(0, 0);
    const std::vector<std::string> expected = tests::blackRows(img);
    SCBBitmapConverter plain(&img, false, -1, true, Rot::Normal);
    SCBBitmapConverter diffused(&img, true, -1, true, Rot::Normal);
    ASSERT_EQ(plain.width(), w);
    for (std::int64_t y = 0; y < 5; ++y) {
      for (std::int64_t x = 0; x < w; ++x) {
        const ARGBPixel& p = img.at(x, y);
        const std::int64_t grey = p.alpha == 0 ? 255 : std::min(255, (p.red + p.green + p.blue) / 2);
        ASSERT_EQ(plain.isPixelBlack(x, y), expected[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#')
            << w << " at " << x << "," << y;
        ASSERT_EQ(plain.getPixelGrayLevel(x, y), grey) << w << " at " << x << "," << y;
        // Diffused dots are pure black or white, and so are their greys.
        ASSERT_EQ(diffused.getPixelGrayLevel(x, y), diffused.isPixelBlack(x, y) ? 0 : 255);
      }
      // Seven columns past the right edge reach the next multiple of eight from any width, so
      // leftover padding dots must read as white too.
      for (std::int64_t x = w; x < w + 7; ++x) {
        EXPECT_FALSE(plain.isPixelBlack(x, y));
        EXPECT_EQ(plain.getPixelGrayLevel(x, y), 255);
      }
    }
  }
}

TEST(BitmapConverter, PaddingAndEverythingOutsideTheCanvasIsWhite) {
  // All black, so a read that strays to a wrong dot inside the image would show up as black.
  const Image img = solid(10, 4, kBlack);
  SCBBitmapConverter conv(&img, false, -1, true, Rot::Normal);
  ASSERT_EQ(conv.width(), 10);
  EXPECT_TRUE(conv.isPixelBlack(9, 3));
  // Column 10 and row 4 are the first ones outside. The 64-bit extremes require the bounds check
  // to come before any index is computed, since that sum could overflow.
  const std::int64_t outside[][2] = {{10, 0}, {16, 0}, {0, 4},  {0, 10}, {16, 10}, {17, 0},
                                     {0, 11}, {-1, 0}, {0, -1}, {INT64_MAX, 0}, {0, INT64_MIN}};
  for (auto [x, y] : outside) EXPECT_FALSE(conv.isPixelBlack(x, y)) << x << "," << y;
}

// A refusal gives size 0 by 0, and just the two limits write to the log: a width above 4096 and a
// canvas above 2^26 dots. The 1 x 5 image at width 4096 would be 4096 x 20480, which is too large.
// Sizes that truncate to 0 are refused silently, such as 100 * 3 / 400 = 0.75.
TEST(BitmapConverter, RefusedInputsGiveTheEmptyConverter) {
  const Image wide = solid(400, 100, kWhite);
  const Image tall = solid(1, 5, kWhite);
  const Image justTooTall = solid(1, 16385, kWhite);  // 4096 x 16385 is one row above 2^26
  const Image long1 = solid(10000, 1, kWhite);
  const Image tiny = solid(1, 1, kWhite, 4.0);  // 0.25 x 0.25
  // Still reports 4 x 4 but has lost its pixels, so a size check alone would not catch it.
  Image broken(4, 4);
  broken.pixels().clear();
  struct Case {
    const char* what;
    const Image* image;
    std::int64_t width;
    bool bothScale;
    Rot rotation;
    bool logged;
  };
  const Case cases[] = {
      {"no image", nullptr, 200, true, Rot::Normal, false},
      {"empty image", &broken, 200, true, Rot::Normal, false},
      {"width above 4096", &wide, 4097, true, Rot::Normal, true},
      {"width far too large", &wide, INT64_MAX, false, Rot::Normal, true},
      {"canvas above 2^26", &tall, 4096, true, Rot::Normal, true},
      {"canvas one row above 2^26", &justTooTall, 4096, false, Rot::Normal, true},
      {"turned canvas above 2^26", &long1, 4096, true, Rot::Right90, true},
      {"height truncates to 0", &wide, 3, true, Rot::Normal, false},
      {"own size truncates to 0", &tiny, -1, true, Rot::Normal, false},
      {"turned width truncates to 0", &tiny, -1, true, Rot::Left90, false},
  };
  for (const auto& c : cases) {
    // Opened anew for each case and before the converter, because the refusal is logged while the
    // converter is being built.
    platform::ScopedLogCapture log;
    // Diffusion is switched on, so it has to cope with an empty canvas as well.
    SCBBitmapConverter conv(c.image, true, c.width, c.bothScale, c.rotation);
    EXPECT_EQ(conv.width(), 0) << c.what;
    EXPECT_EQ(conv.height(), 0) << c.what;
    for (int x = 0; x < 8; ++x) EXPECT_FALSE(conv.isPixelBlack(x, x)) << c.what;
    EXPECT_EQ(!log.lines().empty(), c.logged) << c.what;
  }
  // 4096 dots is still accepted.
  const Image edge = solid(1, 1, kBlack);
  SCBBitmapConverter widest(&edge, false, 4096, false, Rot::Normal);
  EXPECT_EQ(widest.width(), 4096);
  EXPECT_EQ(widest.height(), 1);
  EXPECT_TRUE(widest.isPixelBlack(4095, 0));
}

TEST(BitmapConverter, TransparencySurvivesScalingAsWhite) {
  // The left half stays black and the right half is cleared. At double size, dot 70 comes from
  // source column 35. A transparent pixel with zero colour is white just because of its alpha, so
  // scaling that dropped alpha would turn it black.
  Image img = solid(40, 40, kBlack);
  for (int y = 0; y < 40; ++y)
    for (int x = 20; x < 40; ++x) img.at(x, y) = ARGBPixel{};
  SCBBitmapConverter conv(&img, false, 80, true, Rot::Normal);
  EXPECT_TRUE(conv.isPixelBlack(10, 40));
  EXPECT_FALSE(conv.isPixelBlack(70, 40));
}

// Lists the dots row by row, so dot (x, y) is at y * width + x, the same index the reference table
// uses.
std::vector<bool> blackMap(const SCBBitmapConverter& conv) {
  std::vector<bool> out;
  for (std::int64_t y = 0; y < conv.height(); ++y)
    for (std::int64_t x = 0; x < conv.width(); ++x) out.push_back(conv.isPixelBlack(x, y));
  return out;
}

// Black and white have no rounding error to hand on, so diffusion must leave both exactly as they
// were.
TEST(BitmapConverter, DiffusionKeepsPureBlackAndPureWhite) {
  for (const ARGBPixel& p : {kBlack, kWhite}) {
    const Image img = solid(31, 17, p);
    SCBBitmapConverter conv(&img, true, -1, true, Rot::Normal);
    for (bool b : blackMap(conv)) ASSERT_EQ(b, p == kBlack);
  }
}

TEST(BitmapConverter, DiffusionOfQuarterGreyRowBlackensEveryFourthPixel) {
  // The grey level is 64 * 3 / 2 = 96. The plain black test would blacken the whole row, as 192 is
  // below 381, while diffusion leaves black at columns 3, 7, 11 and 15.
  const Image img = solid(16, 1, ARGBPixel{255, 64, 64, 64});
  SCBBitmapConverter conv(&img, true, -1, true, Rot::Normal);
  for (std::int64_t x = 0; x < 16; ++x) EXPECT_EQ(conv.isPixelBlack(x, 0), x % 4 == 3) << x;
}

TEST(BitmapConverter, DiffusionOfAlmostWhiteRowStaysWhite) {
  const Image img = solid(4, 1, ARGBPixel{255, 85, 85, 84});  // grey 127, below the black test's 381 sum
  SCBBitmapConverter plain(&img, false, -1, true, Rot::Normal);
  EXPECT_TRUE(plain.isPixelBlack(0, 0));
  SCBBitmapConverter conv(&img, true, -1, true, Rot::Normal);
  for (std::int64_t x = 0; x < 4; ++x) EXPECT_FALSE(conv.isPixelBlack(x, 0)) << x;
}

// The whole-table diffusion over the plain canvas's grey levels, as a
// reference for the two-row form.
std::vector<bool> referenceDiffusion(const SCBBitmapConverter& plain) {
  // The converter passed in must not be diffused already, or its grey levels would be just 0 and
  // 255.
  return tests::wholeTableDiffusion(plain.width(), plain.height(),
                                    [&](std::int64_t x, std::int64_t y) { return plain.getPixelGrayLevel(x, y); });
}

TEST(BitmapConverter, TwoRowDiffusionEqualsTheFullTable) {
  std::mt19937 rng(42);
  // A single dot, one column and one row are included because there some of the neighbours that
  // take the error do not exist.
  const std::int64_t sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {17, 9}, {64, 40}, {101, 57}};
  for (auto [w, h] : sizes) {
    Image img(w, h);
    for (auto& p : img.pixels()) {
      // Mostly opaque grey shades, some transparent pixels.
      const auto v = static_cast<std::uint8_t>(rng() % 256);
      p = rng() % 8 == 0 ? ARGBPixel{0, 0, 0, 0} : ARGBPixel{255, v, static_cast<std::uint8_t>(rng() % 256), v};
    }
    SCBBitmapConverter plain(&img, false, -1, true, Rot::Normal);
    SCBBitmapConverter diffused(&img, true, -1, true, Rot::Normal);
    const std::vector<bool> expected = referenceDiffusion(plain);
    // Diffusing the finished canvas afterwards gives the same dots.
    SCBBitmapConverter later(&img, false, -1, true, Rot::Normal);
    later.effectDiffusion();
    ASSERT_EQ(blackMap(later), blackMap(diffused)) << w << "x" << h;
    for (std::int64_t y = 0; y < h; ++y)
      for (std::int64_t x = 0; x < w; ++x) {
        const bool transparent = img.at(x, y).alpha == 0;
        // A transparent pixel enters the reference as grey 255, but error carried from its
        // neighbours could still mark it black there. The converter keeps such pixels white, so
        // the expected value is masked.
        ASSERT_EQ(diffused.isPixelBlack(x, y), expected[static_cast<std::size_t>(y * w + x)] && !transparent)
            << w << "x" << h << " at " << x << "," << y;
      }
  }
}

}  // namespace
