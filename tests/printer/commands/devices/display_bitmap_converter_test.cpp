/*
 * Checks how SDCBBitmapConverter turns an image into a canvas of black and white dots for a
 * display. The tests build small images, construct a converter with a diffusion flag and a canvas
 * size, then query dots and grey levels. Without diffusion a dot is judged by its own colour; with
 * it, the result is compared with known rows and with a reference that works over a whole error
 * table. Canvas sizes, their limits and reads outside the canvas have tests of their own.
 */
#include "printer/commands/devices/display_bitmap_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/log.h"
#include "tests/support/diffusion_reference.h"

namespace {

using platform::ARGBPixel;
using platform::Image;
using printer::SDCBBitmapConverter;

// The channel order is alpha, red, green, blue, here and in the pixel literals below.
constexpr ARGBPixel kBlack{255, 0, 0, 0};
constexpr ARGBPixel kWhite{255, 255, 255, 255};

// Width and height count pixels; the scale divides them into the logical size that CanvasSize
// checks.
Image filled(std::int64_t w, std::int64_t h, ARGBPixel p, double scale = 1.0) {
  Image image(w, h, scale);
  for (auto& px : image.pixels()) px = p;
  return image;
}

TEST(SDCBBitmapConverter, CanvasSize) {
  // Expected sizes are 0 by 0 when no canvas is made. The logged flag is set for the cases that
  // break a limit; a height of 0 or less gives the empty canvas without a message.
  struct Case {
    std::string name;
    std::int64_t imageWidth, imageHeight;
    double scale;
    std::int64_t width, height;
    std::int64_t expectedWidth, expectedHeight;
    bool logged = false;
  };
  // A width of 0 or less is replaced by the image's logical width, cut to a whole number: 801
  // pixels at scale 2 give 400. The largest width accepted is 4096. A canvas of 4096 by 20000
  // passes that limit but would need 81,920,000 dots, which is refused as well.
  const std::vector<Case> cases = {
      {"stretched to the display", 400, 100, 1, 160, 40, 160, 40},
      {"proportions ignored", 10, 300, 1, 160, 40, 160, 40},
      {"width 0 takes the image's", 400, 100, 1, 0, 40, 400, 40},
      {"negative width takes the image's", 400, 100, 1, -1, 40, 400, 40},
      {"the image's logical width", 801, 200, 2, 0, 40, 400, 40},
      {"height is taken as given", 400, 100, 1, 160, 7, 160, 7},
      {"height 0", 400, 100, 1, 160, 0, 0, 0},
      {"negative height", 400, 100, 1, 160, -40, 0, 0},
      {"width above the limit", 400, 100, 1, 4097, 40, 0, 0, true},
      {"own width above the limit", 5000, 10, 1, 0, 40, 0, 0, true},
      {"too many pixels", 400, 100, 1, 4096, 20000, 0, 0, true},
      {"the widest canvas", 4, 4, 1, 4096, 40, 4096, 40},
  };
  for (const Case& c : cases) {
    // Created anew for each case, so a message from an earlier case can't count for this one.
    platform::ScopedLogCapture log;
    const Image image = filled(c.imageWidth, c.imageHeight, kBlack, c.scale);
    const SDCBBitmapConverter converter(&image, false, c.width, c.height);
    EXPECT_EQ(converter.width(), c.expectedWidth) << c.name;
    EXPECT_EQ(converter.height(), c.expectedHeight) << c.name;
    EXPECT_EQ(log.contains("image not converted"), c.logged) << c.name;
  }
}

TEST(SDCBBitmapConverter, NoImageGivesAWhiteCanvas) {
  const Image empty;
  // A null pointer and an image without pixels have to behave alike, here with diffusion switched
  // on.
  for (const Image* image : {static_cast<const Image*>(nullptr), &empty}) {
    const SDCBBitmapConverter converter(image, true, 160, 40);
    EXPECT_EQ(converter.width(), 160);
    EXPECT_EQ(converter.height(), 40);
    // The loops run seven dots past the canvas on both axes, so reads beyond the edge are covered
    // too.
    for (std::int64_t x = 0; x < 167; ++x)
      for (std::int64_t y = 0; y < 47; ++y) ASSERT_FALSE(converter.isPixelBlack(x, y));
  }
  // Width 0 asks for the image's own width; with no image to supply one, the canvas is empty.
  const SDCBBitmapConverter none(nullptr, false, 0, 40);
  EXPECT_EQ(none.width(), 0);
  EXPECT_EQ(none.height(), 0);
}

TEST(SDCBBitmapConverter, BlackTest) {
  struct Case {
    ARGBPixel pixel;
    bool black;
  };
  // The limit is a colour sum of 381: 127 + 127 + 126 = 380 is black, one more is not. Alpha
  // decides the result just when it is 0, so alpha 1 with a sum of 0 is black, while alpha 0 with
  // a sum of 30 is not.
  const std::vector<Case> cases = {
      {{255, 127, 127, 126}, true},  {{255, 127, 127, 127}, false}, {{255, 0, 0, 0}, true},
      {{255, 255, 255, 255}, false}, {{0, 0, 0, 0}, false},         {{0, 10, 10, 10}, false},
      {{128, 128, 128, 128}, false}, {{102, 102, 102, 102}, true},  {{1, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    const Image image = filled(3, 2, c.pixel);
    // These arguments give a canvas of the image's own 3 by 2, so no scaling touches the colour
    // under test.
    const SDCBBitmapConverter converter(&image, false, 0, 2);
    EXPECT_EQ(converter.isPixelBlack(1, 1), c.black)
        << int(c.pixel.alpha) << " " << int(c.pixel.red) << " " << int(c.pixel.green) << " " << int(c.pixel.blue);
  }
}

TEST(SDCBBitmapConverter, SameSizeIsAnExactCopy) {
  Image image(9, 5);
  // The fixed seed produces the same pixels on each run.
  std::mt19937 random(7);
  for (auto& p : image.pixels()) {
    // The colours are drawn from 0 to alpha, so no channel exceeds it. Using a + 1 also keeps the
    // divisor above zero when alpha is 0.
    const auto a = static_cast<std::uint8_t>(random() % 256);
    p = {a, static_cast<std::uint8_t>(random() % (a + 1)), static_cast<std::uint8_t>(random() % (a + 1)),
         static_cast<std::uint8_t>(random() % (a + 1))};
  }
  const SDCBBitmapConverter converter(&image, false, 9, 5);
  for (std::int64_t x = 0; x < 9; ++x) {
    for (std::int64_t y = 0; y < 5; ++y) {
      const ARGBPixel& p = image.at(x, y);
      // The two queries apply separate rules to the same sum: 380 is black and 381 is not, yet
      // both have grey level 190.
      EXPECT_EQ(converter.isPixelBlack(x, y), p.alpha != 0 && p.red + p.green + p.blue < 381) << x << "," << y;
      EXPECT_EQ(converter.getPixelGrayLevel(x, y),
                p.alpha == 0 ? 255 : std::min(255, (p.red + p.green + p.blue) / 2));
    }
  }
}

TEST(SDCBBitmapConverter, PaddingAndOutsideAreWhite) {
  const Image black = filled(4, 3, kBlack);
  const SDCBBitmapConverter converter(&black, false, 4, 3);
  // The last dot inside the canvas is black, so the white results below come from the position and
  // not from the image.
  EXPECT_TRUE(converter.isPixelBlack(3, 2));
  // Covers points just past an edge, points several dots further out, negative ones, and
  // INT64_MAX, which would overflow in index arithmetic done before a range check.
  for (auto [x, y] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {4, 0}, {10, 2}, {0, 3}, {3, 9}, {10, 9}, {11, 0}, {0, 10}, {-1, 0}, {0, -1}, {INT64_MAX, INT64_MAX}}) {
    EXPECT_FALSE(converter.isPixelBlack(x, y)) << x << "," << y;
    EXPECT_EQ(converter.getPixelGrayLevel(x, y), 255) << x << "," << y;
  }
  // Height 0 leaves no canvas, so even (0, 0) counts as outside although the image is black.
  const SDCBBitmapConverter empty(&black, false, 4, 0);
  EXPECT_FALSE(empty.isPixelBlack(0, 0));
  EXPECT_FALSE(empty.isPixelBlack(6, 6));
}

TEST(SDCBBitmapConverter, GreyLevelIsTheSumTimesHalfCapped) {
  // The grey level is (r + g + b) / 3 * 1.5 in double precision, truncated
  // and capped at 255; check every colour sum against it.
  for (int sum = 0; sum <= 765; ++sum) {
    // Splits the sum over the channels, filling red first: 300 becomes 255, 45 and 0. The loop
    // ends at 765 because that is three full channels.
    const auto r = static_cast<std::uint8_t>(std::min(sum, 255));
    const auto g = static_cast<std::uint8_t>(std::min(sum - r, 255));
    const auto b = static_cast<std::uint8_t>(sum - r - g);
    const Image image = filled(1, 1, ARGBPixel{255, r, g, b});
    const SDCBBitmapConverter converter(&image, false, 1, 1);
    // Sum 301 gives 150.5, which is cut to 150; from 510 on the level stays at 255.
    const auto expected = std::min<std::int64_t>(255, static_cast<std::int64_t>(sum / 3.0 * 1.5));
    ASSERT_EQ(converter.getPixelGrayLevel(0, 0), expected) << sum;
  }
  const Image mid = filled(1, 1, ARGBPixel{255, 128, 128, 128});
  EXPECT_EQ(SDCBBitmapConverter(&mid, false, 1, 1).getPixelGrayLevel(0, 0), 192);
}

// Collects one canvas row from left to right, so that a dithered line can be compared as a whole.
std::vector<bool> blackRow(const SDCBBitmapConverter& c, std::int64_t y) {
  std::vector<bool> row;
  for (std::int64_t x = 0; x < c.width(); ++x) row.push_back(c.isPixelBlack(x, y));
  return row;
}

TEST(SDCBBitmapConverter, DiffusionOfKnownRows) {
  // Grey 96: the error reaches 255 at every fourth dot.
  const Image grey96 = filled(16, 2, ARGBPixel{255, 64, 64, 64});
  // Three channels of 64 sum to 192, and half of that is grey 96. Row 0 is the one compared
  // because no error has come down to it from a row above.
  std::vector<bool> expected(16, false);
  for (int x : {3, 7, 11, 15}) expected[static_cast<std::size_t>(x)] = true;
  EXPECT_EQ(blackRow(SDCBBitmapConverter(&grey96, true, 16, 2), 0), expected);

  // Grey 127: the error that moves ahead never reaches 255.
  const Image grey127 = filled(4, 1, ARGBPixel{255, 85, 85, 84});
  EXPECT_EQ(blackRow(SDCBBitmapConverter(&grey127, true, 4, 1), 0), std::vector<bool>(4, false));

  // Pure black and pure white have to come through the diffusion unchanged, with no stray dots in
  // the later rows.
  const Image black = filled(20, 6, kBlack);
  const Image white = filled(20, 6, kWhite);
  const SDCBBitmapConverter b(&black, true, 20, 6);
  const SDCBBitmapConverter w(&white, true, 20, 6);
  for (std::int64_t y = 0; y < 6; ++y) {
    EXPECT_EQ(blackRow(b, y), std::vector<bool>(20, true)) << y;
    EXPECT_EQ(blackRow(w, y), std::vector<bool>(20, false)) << y;
  }
}

TEST(SDCBBitmapConverter, DiffusedTransparentDotsNeverPrint) {
  Image image = filled(8, 4, ARGBPixel{255, 20, 20, 20});
  // The transparent column stands in an almost black area of grey 30 (60 / 2). Error from the
  // neighbours can reach it, and it still has to stay white.
  for (std::int64_t y = 0; y < 4; ++y) image.at(4, y) = ARGBPixel{0, 0, 0, 0};
  const SDCBBitmapConverter converter(&image, true, 8, 4);
  for (std::int64_t y = 0; y < 4; ++y) EXPECT_FALSE(converter.isPixelBlack(4, y)) << y;
}

// The diffusion over a whole error table, with the grey level written from
// its rule directly; transparent dots never print.
std::vector<std::vector<bool>> referenceDiffusion(const Image& image) {
  const std::int64_t w = image.pixelWidth(), h = image.pixelHeight();
  // A transparent dot counts as white here, so it adds no darkness of its own.
  auto grey = [&](std::int64_t x, std::int64_t y) -> std::int64_t {
    const ARGBPixel& p = image.at(x, y);
    if (p.alpha == 0) return 255;
    return std::min<std::int64_t>(255, static_cast<std::int64_t>((p.red + p.green + p.blue) / 3.0 * 1.5));
  };
  // This result is stored row by row, at index y * w + x, whereas the returned table is indexed by
  // column first. Transparent dots are masked out after the diffusion, since error from their
  // neighbours can mark them dark.
  const std::vector<bool> dark = tests::wholeTableDiffusion(w, h, grey);
  std::vector<std::vector<bool>> black(static_cast<std::size_t>(w), std::vector<bool>(h, false));
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x)
      black[x][y] = dark[static_cast<std::size_t>(y * w + x)] && image.at(x, y).alpha != 0;
  return black;
}

TEST(SDCBBitmapConverter, DiffusionMatchesTheWholeTableRule) {
  std::mt19937 random(11);
  // The sizes with a single column or a single row are the edge cases, where error has no dot
  // beside or below to move to.
  for (auto [w, h] : std::vector<std::pair<std::int64_t, std::int64_t>>{{37, 23}, {1, 9}, {9, 1}, {160, 40}}) {
    Image image(w, h);
    for (std::int64_t y = 0; y < h; ++y) {
      for (std::int64_t x = 0; x < w; ++x) {
        // Smooth gradients with noise and a few transparent dots.
        const auto a = static_cast<std::uint8_t>(random() % 17 == 0 ? 0 : 255);
        // The value v rises from left to right with noise of 0 to 39. The channels v, 255 - v and
        // v sum to 255 + v, so the opaque greys lie between 127 and 255, where diffusion has to
        // mix black and white dots.
        const auto v = static_cast<std::uint8_t>(std::min<std::int64_t>(255, (x * 255) / w + random() % 40));
        image.at(x, y) = a == 0 ? ARGBPixel{} : ARGBPixel{a, v, static_cast<std::uint8_t>(255 - v), v};
      }
    }
    const SDCBBitmapConverter converter(&image, true, w, h);
    const auto expected = referenceDiffusion(image);
    for (std::int64_t x = 0; x < w; ++x)
      for (std::int64_t y = 0; y < h; ++y)
        ASSERT_EQ(converter.isPixelBlack(x, y), expected[x][y]) << w << "x" << h << " at " << x << "," << y;
  }
}

TEST(SDCBBitmapConverter, StretchKeepsColoursWhereTheSourceIsFlat) {
  // Four quadrants: black, white, transparent and dark grey.
  Image image(16, 16);
  for (std::int64_t y = 0; y < 16; ++y) {
    for (std::int64_t x = 0; x < 16; ++x) {
      const bool right = x >= 8, bottom = y >= 8;
      image.at(x, y) = !right && !bottom  ? kBlack
                       : right && !bottom ? kWhite
                       : !right           ? ARGBPixel{0, 0, 0, 0}
                                          : ARGBPixel{255, 60, 60, 60};
    }
  }
  // Enlarges 10 times across and 2.5 times down, so source column 8 starts at column 80 and source
  // row 8 at row 20.
  const SDCBBitmapConverter converter(&image, false, 160, 40);
  // Away from the quadrant edges (column 80, row 20), where the filter
  // blends neighbouring source pixels 10 dots across and 2.5 dots down.
  for (std::int64_t x = 0; x < 160; ++x) {
    if (x >= 70 && x < 90) continue;
    for (std::int64_t y = 0; y < 40; ++y) {
      if (y >= 17 && y < 23) continue;
      const bool right = x >= 80, bottom = y >= 20;
      // The top left quadrant is black, and so is the bottom right one: its sum of 180 is below
      // 381, and half of it is the grey level 90 checked below.
      const bool expected = (!right && !bottom) || (right && bottom);
      ASSERT_EQ(converter.isPixelBlack(x, y), expected) << x << "," << y;
      if (!right && bottom) {
        ASSERT_EQ(converter.getPixelGrayLevel(x, y), 255);
      }
      if (right && bottom) {
        ASSERT_EQ(converter.getPixelGrayLevel(x, y), 90);
      }
    }
  }
}

}  // namespace
