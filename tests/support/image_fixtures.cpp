/*
 * Makes test pictures in code, from flat fills and drawn patterns to photo-like shading and noise,
 * and reads a picture back as text rows. The random ones take their numbers from one generator
 * seeded by the caller, so a picture depends on the order of the draws: swapping loops or adding a
 * draw changes what a seed gives. Text drawn by pattern() can be compared with blackRows(), except
 * that transparent pixels come back as '.'.
 */
#include "tests/support/image_fixtures.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace tests {

using platform::ARGBPixel;
using platform::Image;

namespace {
// Values outside the byte range are cut off rather than wrapped: 260 becomes 255 and -3 becomes 0.
std::uint8_t clampByte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }
}  // namespace

ARGBPixel premultiplied(std::uint8_t alpha, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  // Adding 127 rounds to nearest: 101 at alpha 128 gives (12928 + 127) / 255 = 51, where plain
  // division gives 50.
  auto mul = [alpha](std::uint8_t c) { return static_cast<std::uint8_t>((c * alpha + 127) / 255); };
  return ARGBPixel{alpha, mul(red), mul(green), mul(blue)};
}

Image solidImage(std::int64_t width, std::int64_t height, ARGBPixel pixel, double scale) {
  Image img(width, height, scale);
  std::fill(img.pixels().begin(), img.pixels().end(), pixel);
  return img;
}

Image checkerboard(std::int64_t width, std::int64_t height, std::int64_t cell, ARGBPixel first, ARGBPixel second) {
  Image img(width, height);
  // A cell below 1 counts as 1, which keeps the divisions below from dividing by zero.
  cell = std::max<std::int64_t>(cell, 1);
  for (std::int64_t y = 0; y < height; ++y)
    for (std::int64_t x = 0; x < width; ++x) img.at(x, y) = ((x / cell + y / cell) % 2 == 0) ? first : second;
  return img;
}

Image horizontalGradient(std::int64_t width, std::int64_t height) {
  Image img(width, height);
  for (std::int64_t x = 0; x < width; ++x) {
    // The last column lands exactly on 255: width 3 gives 0, 127, 255. A single column would
    // divide by zero, so it is black.
    const auto v = width > 1 ? static_cast<std::uint8_t>(x * 255 / (width - 1)) : std::uint8_t{0};
    for (std::int64_t y = 0; y < height; ++y) img.at(x, y) = ARGBPixel{255, v, v, v};
  }
  return img;
}

Image photoLike(std::int64_t width, std::int64_t height, std::uint32_t seed) {
  Image img(width, height);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  struct Blob {
    double cx, cy, radius, r, g, b;
  };
  // The braces fix the order of the draws from left to right, so a seed keeps its blobs.
  std::vector<Blob> blobs;
  for (int i = 0; i < 12; ++i)
    blobs.push_back({unit(rng) * static_cast<double>(width), unit(rng) * static_cast<double>(height),
                     (0.05 + 0.25 * unit(rng)) * static_cast<double>(std::max(width, height)), unit(rng) * 255,
                     unit(rng) * 255, unit(rng) * 255});
  std::normal_distribution<double> grain(0.0, 12.0);
  for (std::int64_t y = 0; y < height; ++y) {
    for (std::int64_t x = 0; x < width; ++x) {
      // A diagonal light falloff as the base.
      const double base = 40 + 180 * (static_cast<double>(x + y) / static_cast<double>(width + height));
      double r = base, g = base * 0.9, b = base * 0.8;
      for (const auto& bl : blobs) {
        const double dx = static_cast<double>(x) - bl.cx, dy = static_cast<double>(y) - bl.cy;
        const double w = std::exp(-(dx * dx + dy * dy) / (2 * bl.radius * bl.radius));
        // Each blob pulls the colour towards its own, by 70% at its centre and less with distance;
        // later blobs lie over earlier ones.
        r += (bl.r - r) * w * 0.7;
        g += (bl.g - g) * w * 0.7;
        b += (bl.b - b) * w * 0.7;
      }
      // One grain value serves all three channels, so it changes brightness rather than tint.
      const double n = grain(rng);
      img.at(x, y) = ARGBPixel{255, clampByte(r + n), clampByte(g + n), clampByte(b + n)};
    }
  }
  return img;
}

Image noiseImage(std::int64_t width, std::int64_t height, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Image img(width, height);
  for (auto& p : img.pixels()) {
    // Colours are drawn from 0 to a, because a premultiplied colour may not exceed its alpha;
    // alpha 0 forces all three to 0.
    const auto a = static_cast<std::uint8_t>(rng() % 256);
    p = ARGBPixel{a, static_cast<std::uint8_t>(rng() % (a + 1u)), static_cast<std::uint8_t>(rng() % (a + 1u)),
                  static_cast<std::uint8_t>(rng() % (a + 1u))};
  }
  return img;
}

Image pattern(const std::vector<std::string_view>& rows) {
  std::size_t width = 0;
  for (auto r : rows) width = std::max(width, r.size());
  // Pixels beyond the end of a shorter row are not written below and keep what a new image holds.
  Image img(static_cast<std::int64_t>(width), static_cast<std::int64_t>(rows.size()));
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t x = 0; x < rows[y].size(); ++x) {
      const char c = rows[y][x];
      img.at(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y)) =
          c == '#' ? kOpaqueBlack : c == '.' ? kOpaqueWhite : kTransparent;
    }
  return img;
}

void clearRect(Image& image, std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  const std::int64_t x0 = std::max<std::int64_t>(x, 0), y0 = std::max<std::int64_t>(y, 0);
  // The far edges come from the unclipped x and y: x = -2 with width 5 clears columns 0 to 2.
  const std::int64_t x1 = std::min(image.pixelWidth(), x + width), y1 = std::min(image.pixelHeight(), y + height);
  for (std::int64_t yy = y0; yy < y1; ++yy)
    for (std::int64_t xx = x0; xx < x1; ++xx) image.at(xx, yy) = kTransparent;
}

std::vector<std::string> blackRows(const Image& image) {
  std::vector<std::string> out;
  for (std::int64_t y = 0; y < image.pixelHeight(); ++y) {
    std::string row;
    for (std::int64_t x = 0; x < image.pixelWidth(); ++x) {
      const ARGBPixel& p = image.at(x, y);
      // Grey 126 sums to 378 and is black, grey 127 sums to 381 and is white.
      row += (p.alpha != 0 && p.red + p.green + p.blue < 381) ? '#' : '.';
    }
    out.push_back(row);
  }
  return out;
}

}  // namespace tests
