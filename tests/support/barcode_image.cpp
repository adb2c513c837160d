/*
 * Turns packed bar dots into a grayscale picture by painting one row and copying it to each bar
 * row of an otherwise white image.
 */
#include "tests/support/barcode_image.h"

#include <algorithm>

namespace tests {

bool isDotSet(const std::vector<std::uint8_t>& line, std::int64_t d) {
  if (d < 0 || static_cast<std::uint64_t>(d / 8) >= line.size()) return false;
  // Dot 10 is in byte 1, shifted right by 5.
  return (line[static_cast<std::size_t>(d / 8)] >> (7 - d % 8)) & 1;
}

LuminanceImage barsToLuminance(const std::vector<std::uint8_t>& line, std::int64_t from, std::int64_t to,
                               int quiet, int height, int scale) {
  LuminanceImage image;
  // A reversed range counts as zero dots, leaving only the quiet border.
  const auto dots = static_cast<int>(std::max<std::int64_t>(to - from, 0));
  image.width = dots * scale + 2 * quiet;
  image.height = height + 2 * quiet;
  image.pixels.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 255);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width), 255);
  for (int i = 0; i < dots; ++i) {
    if (!isDotSet(line, from + i)) continue;
    // With quiet 40 and scale 3, dot 2 blackens columns 46 to 48.
    std::fill_n(row.begin() + quiet + i * scale, scale, 0);
  }
  for (int y = quiet; y < quiet + height; ++y) {
    std::copy(row.begin(), row.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width);
  }
  return image;
}

}  // namespace tests
