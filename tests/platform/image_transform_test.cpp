/*
 * Checks platform::resize, resizeNearest and turn against results computed independently here: a
 * bilinear formula in doubles, the pixel-centre rule and a table of coordinates. Properties that
 * need no reference, such as flat areas staying flat, are checked as well. Random pictures come
 * from fixed seeds, so a failure repeats on the next run. The last test compares the faster forms
 * of resize with its scalar form byte for byte, and ties the default call, which the earlier tests
 * use, to the same result.
 */
#include "platform/image_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using platform::ARGBPixel;
using platform::Image;

ARGBPixel opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return ARGBPixel{255, r, g, b}; }

// A w x h image whose every pixel is distinct.
Image numbered(std::int64_t w, std::int64_t h) {
  // Coordinates are stored in single bytes, so pixels stay distinct only up to 256 on a side.
  Image img(w, h);
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x)
      img.at(x, y) = ARGBPixel{255, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7};
  return img;
}

// Each colour is drawn from 0 to the pixel's alpha, which keeps the picture validly premultiplied;
// the test that colour never exceeds alpha relies on this. With alpha 0 the modulus is 1, never 0,
// and the colours are 0.
Image noise(std::int64_t w, std::int64_t h, unsigned seed) {
  std::mt19937 rng(seed);
  Image img(w, h);
  for (auto& p : img.pixels()) {
    const auto a = static_cast<std::uint8_t>(rng() % 256);
    p = ARGBPixel{a, static_cast<std::uint8_t>(rng() % (a + 1u)), static_cast<std::uint8_t>(rng() % (a + 1u)),
                  static_cast<std::uint8_t>(rng() % (a + 1u))};
  }
  return img;
}

TEST(ImageTransform, SameSizeIsAnExactCopyAtScaleOne) {
  Image src = noise(13, 7, 1);
  // The same pixels at scale 2.0: the result must have scale 1.0 whatever the source carries.
  Image scaled2(13, 7, 2.0);
  scaled2.pixels() = src.pixels();
  for (const Image* in : {&src, &scaled2}) {
    for (auto fn : {&platform::resize, &platform::resizeNearest}) {
      Image out = fn(*in, 13, 7);
      EXPECT_EQ(out.pixelWidth(), 13);
      EXPECT_EQ(out.pixelHeight(), 7);
      EXPECT_EQ(out.scale(), 1.0);
      EXPECT_EQ(out.pixels(), src.pixels());
    }
  }
}

TEST(ImageTransform, FlatAreasStayExactlyFlatAtAnySize) {
  Image src(37, 23);
  for (auto& p : src.pixels()) p = ARGBPixel{200, 10, 120, 199};
  // The list mixes directions, such as 400 x 7, which enlarges the width and reduces the height.
  // Blue at 199 is one below alpha, and equality is exact, so filter weights that did not add up
  // to exactly one would show.
  const std::int64_t sizes[][2] = {{1, 1}, {5, 3}, {36, 23}, {37, 22}, {100, 71}, {400, 7}, {3, 500}};
  for (auto [w, h] : sizes) {
    Image out = platform::resize(src, w, h);
    ASSERT_EQ(out.pixelWidth(), w);
    ASSERT_EQ(out.pixelHeight(), h);
    for (const auto& p : out.pixels()) ASSERT_EQ(p, (ARGBPixel{200, 10, 120, 199})) << w << "x" << h;
  }
}

// Plain bilinear interpolation at pixel centres, edges clamped, in doubles.
double bilinearReference(const Image& src, double fx, double fy, int channel) {
  auto value = [&](std::int64_t x, std::int64_t y) {
    // Neighbours outside the picture repeat the edge pixel.
    x = std::clamp<std::int64_t>(x, 0, src.pixelWidth() - 1);
    y = std::clamp<std::int64_t>(y, 0, src.pixelHeight() - 1);
    const ARGBPixel& p = src.at(x, y);
    const std::uint8_t c[4] = {p.alpha, p.red, p.green, p.blue};
    return static_cast<double>(c[channel]);
  };
  // Floor is needed because positions can be negative. Enlarging 9 to 18 puts the first centre at
  // 0.5 * 9 / 18 - 0.5 = -0.25, so x0 is -1 and tx 0.75, and both neighbours clamp to column 0.
  // Truncation would give x0 = 0 and a negative weight.
  const double x0 = std::floor(fx), y0 = std::floor(fy);
  const double tx = fx - x0, ty = fy - y0;
  const auto ix = static_cast<std::int64_t>(x0), iy = static_cast<std::int64_t>(y0);
  return (1 - ty) * ((1 - tx) * value(ix, iy) + tx * value(ix + 1, iy)) +
         ty * ((1 - tx) * value(ix, iy + 1) + tx * value(ix + 1, iy + 1));
}

TEST(ImageTransform, EnlargingMatchesBilinearInterpolation) {
  Image src = noise(9, 6, 2);
  // No target is smaller than the 9 x 6 source on either axis, because a reduction averages over
  // more pixels than this reference does.
  const std::int64_t sizes[][2] = {{18, 12}, {31, 17}, {9, 40}, {50, 6}};
  for (auto [w, h] : sizes) {
    Image out = platform::resize(src, w, h);
    for (std::int64_t y = 0; y < h; ++y) {
      for (std::int64_t x = 0; x < w; ++x) {
        const double fx = (x + 0.5) * 9.0 / static_cast<double>(w) - 0.5;
        const double fy = (y + 0.5) * 6.0 / static_cast<double>(h) - 0.5;
        const ARGBPixel& p = out.at(x, y);
        const std::uint8_t got[4] = {p.alpha, p.red, p.green, p.blue};
        // Rounding to a whole number alone can cost 0.5; the rest of the tolerance is left to the
        // resampler's own arithmetic.
        for (int c = 0; c < 4; ++c)
          ASSERT_LE(std::fabs(got[c] - bilinearReference(src, fx, fy, c)), 1.0)
              << w << "x" << h << " at " << x << "," << y << " channel " << c;
      }
    }
  }
}

TEST(ImageTransform, ReducingAveragesFinePatternsInsteadOfAliasing) {
  // One-pixel stripes of black and white reduced by 2, 3 and 4: a point
  // sampler would give pure black or white, a proper filter mid grey.
  Image stripes(96, 4);
  for (std::int64_t y = 0; y < 4; ++y)
    for (std::int64_t x = 0; x < 96; ++x) stripes.at(x, y) = x % 2 ? opaque(255, 255, 255) : opaque(0, 0, 0);
  // The end columns are skipped since the filter meets the picture's edge there. The accepted
  // range is 80 to 176, wide enough for a plain average of three stripes, which gives 85 or 170.
  for (std::int64_t factor : {2, 3, 4}) {
    Image out = platform::resize(stripes, 96 / factor, 4);
    for (std::int64_t x = 1; x + 1 < out.pixelWidth(); ++x)
      EXPECT_NEAR(out.at(x, 2).red, 128, 48) << "factor " << factor << " x " << x;
  }
}

TEST(ImageTransform, PremultipliedColourNeverExceedsAlpha) {
  Image src = noise(40, 30, 3);
  // Every channel is rounded separately, so colour could end up one above alpha even though the
  // source is valid. The sizes cover reducing, enlarging and a change of height alone.
  for (auto [w, h] : {std::pair<std::int64_t, std::int64_t>{17, 11}, {81, 67}, {40, 3}}) {
    Image out = platform::resize(src, w, h);
    for (const auto& p : out.pixels()) {
      ASSERT_LE(p.red, p.alpha);
      ASSERT_LE(p.green, p.alpha);
      ASSERT_LE(p.blue, p.alpha);
    }
  }
}

TEST(ImageTransform, NearestTakesThePixelUnderEachCentre) {
  Image src = numbered(3, 2);
  Image out = platform::resizeNearest(src, 7, 5);
  for (std::int64_t y = 0; y < 5; ++y)
    for (std::int64_t x = 0; x < 7; ++x) {
      // The cast acts as floor because the value is not negative. Output columns 0 to 6 read
      // source columns 0, 0, 1, 1, 1, 2, 2. In the row formula, y = 2 falls exactly on the border
      // at 1.0 and takes the lower row.
      const auto sx = static_cast<std::int64_t>((x + 0.5) * 3 / 7);
      const auto sy = static_cast<std::int64_t>((y + 0.5) * 2 / 5);
      EXPECT_EQ(out.at(x, y), src.at(sx, sy)) << x << "," << y;
    }
  // Whole-number enlargement repeats each module exactly.
  Image twice = platform::resizeNearest(src, 6, 4);
  for (std::int64_t y = 0; y < 4; ++y)
    for (std::int64_t x = 0; x < 6; ++x) EXPECT_EQ(twice.at(x, y), src.at(x / 2, y / 2));
}

TEST(ImageTransform, BadTargetsGiveEmptyImagesAndEmptySourcesTransparentOnes) {
  Image src = numbered(4, 4);
  // 2^14 by 2^12 + 1 is just above 2^26 pixels. The INT64_MAX cases have a pixel count that still
  // fits 64 bits but a byte count that does not.
  const std::int64_t bad[][2] = {{0, 4}, {4, 0}, {-1, 4}, {4, -5}, {std::int64_t{1} << 14, (std::int64_t{1} << 12) + 1},
                                 {INT64_MAX, 1}, {1, INT64_MAX}};
  for (auto [w, h] : bad) {
    EXPECT_TRUE(platform::resize(src, w, h).empty()) << w << "x" << h;
    EXPECT_TRUE(platform::resizeNearest(src, w, h).empty()) << w << "x" << h;
  }
  // A bad source, unlike a bad target, still gives an image of the requested size.
  Image out = platform::resize(Image(), 3, 2);
  EXPECT_EQ(out.pixelWidth(), 3);
  for (const auto& p : out.pixels()) EXPECT_EQ(p, ARGBPixel{});
  Image broken(4, 4);
  // Three pixels remain where 16 belong, and the result must equal a newly made 8 x 8 image.
  broken.pixels().resize(3);  // inconsistent with its size
  EXPECT_EQ(platform::resize(broken, 8, 8).pixels(), Image(8, 8).pixels());
}

TEST(ImageTransform, TurnsPlaceEachPixelByTheTable) {
  const std::int64_t w = 4, h = 3;
  Image src = numbered(w, h);
  struct Case {
    platform::Turn how;
    std::int64_t outW, outH;
    std::int64_t (*col)(std::int64_t u, std::int64_t v);
    std::int64_t (*row)(std::int64_t u, std::int64_t v);
  };
  // col and row say where source pixel (u, v) lands. For Right90 the top left pixel goes to column
  // 2, row 0, the top right corner of the 3 x 4 result. The literals 4 and 3 repeat w and h and
  // must change with them.
  const Case cases[] = {
      {platform::Turn::Right90, h, w, [](std::int64_t, std::int64_t v) { return 3 - 1 - v; },
       [](std::int64_t u, std::int64_t) { return u; }},
      {platform::Turn::Left90, h, w, [](std::int64_t, std::int64_t v) { return v; },
       [](std::int64_t u, std::int64_t) { return 4 - 1 - u; }},
      {platform::Turn::Half, w, h, [](std::int64_t u, std::int64_t) { return 4 - 1 - u; },
       [](std::int64_t, std::int64_t v) { return 3 - 1 - v; }},
  };
  for (const auto& c : cases) {
    Image out = platform::turn(src, c.how);
    ASSERT_EQ(out.pixelWidth(), c.outW);
    ASSERT_EQ(out.pixelHeight(), c.outH);
    for (std::int64_t v = 0; v < h; ++v)
      for (std::int64_t u = 0; u < w; ++u) EXPECT_EQ(out.at(c.col(u, v), c.row(u, v)), src.at(u, v));
  }
  // A quarter turn each way undoes itself; two half turns too.
  EXPECT_EQ(platform::turn(platform::turn(src, platform::Turn::Right90), platform::Turn::Left90).pixels(), src.pixels());
  EXPECT_EQ(platform::turn(platform::turn(src, platform::Turn::Half), platform::Turn::Half).pixels(), src.pixels());
}

}  // namespace

namespace {

// The vector and parallel forms of the resampler against its scalar form,
// byte for byte: random sources up to 1500 wide, reduced and enlarged on
// either axis or both, each seen in all four turns, through every form the
// processor has, on one thread and in bands (the larger cases are big
// enough to be split).
TEST(ImageTransform, EveryFormEqualsTheScalarReference) {
  std::mt19937 rng(1234);
  // Both ends are included. The span must fit 32 bits, which the small ranges below do.
  const auto pick = [&](std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(rng() % static_cast<std::uint32_t>(hi - lo + 1));
  };
  std::vector<platform::ResampleForm> forms = {platform::ResampleForm::Baseline};
  // Best is tried only where the processor offers it; otherwise Baseline alone is compared with
  // the scalar form.
  if (platform::bestResampleForm() == platform::ResampleForm::Best) forms.push_back(platform::ResampleForm::Best);
  struct Case {
    std::int64_t w, h, tw, th;
  };
  std::vector<Case> cases = {
      {1, 1, 1, 3},      {1, 9, 4, 2},       {2, 2, 1, 1},        {3, 1, 1500, 1},   {1500, 2, 1, 2},
      {1152, 400, 576, 200}, {1500, 600, 1500, 700}, {1500, 500, 750, 400}, {17, 1500, 33, 999},
  };
  for (int i = 0; i < 14; ++i) {
    const std::int64_t w = pick(1, 1500);
    const std::int64_t h = pick(1, 300);
    // Reductions by up to 8 and enlargements by up to 3 on each axis.
    const std::int64_t tw = std::clamp<std::int64_t>(rng() % 2 ? w / pick(1, 8) : w * pick(1, 3), 1, 1500);
    // The lower clamp matters when the quotient is 0, as in 5 / 8. The upper one limits the work;
    // widths can reach it, while heights, at most 300 * 3, just touch 900.
    const std::int64_t th = std::clamp<std::int64_t>(rng() % 2 ? h / pick(1, 8) : h * pick(1, 3), 1, 900);
    cases.push_back({w, h, tw, th});
  }
  const platform::Turn turns[] = {platform::Turn::Right90, platform::Turn::Left90, platform::Turn::Half};
  for (const Case& c : cases) {
    // The seed depends only on the size, so a failing case can be rebuilt without running those
    // before it.
    const Image upright = noise(c.w, c.h, static_cast<unsigned>(c.w * 7919 + c.h));
    for (int t = 0; t < 4; ++t) {
      const Image source = t == 0 ? upright : platform::turn(upright, turns[t - 1]);
      // A turned source swaps its sides; so do the targets.
      const bool swapped = t == 1 || t == 2;
      const std::int64_t tw = swapped ? c.th : c.tw;
      const std::int64_t th = swapped ? c.tw : c.th;
      // The reference is made afresh from the turned source, so forms are compared on identical
      // input and nothing is assumed about resizing and turning giving the same pixels in either
      // order.
      const Image reference = platform::resize(source, tw, th, platform::ResampleForm::Scalar, false);
      ASSERT_EQ(reference.pixelWidth(), tw);
      for (const platform::ResampleForm form : forms) {
        for (const bool parallel : {false, true}) {
          const Image out = platform::resize(source, tw, th, form, parallel);
          ASSERT_EQ(out.pixels(), reference.pixels())
              << source.pixelWidth() << "x" << source.pixelHeight() << " -> " << tw << "x" << th << " form "
              << static_cast<int>(form) << (parallel ? " in bands" : " on one thread");
        }
      }
      // The call without a form or a parallel flag must agree as well; the upright source is
      // enough for that.
      if (t == 0) {
        EXPECT_EQ(platform::resize(source, tw, th).pixels(), reference.pixels());
      }
    }
  }
}

}  // namespace
