#pragma once
// One-dimensional barcodes as 8-bit luminance images, for decoders.

#include <cstdint>
#include <vector>

namespace tests {

struct LuminanceImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // row-major, 0 black, 255 white
};

// Dots [from, to) of a packed bar line (most significant bit the leftmost dot,
// a set bit black; dots past the end of `line` are white), repeated for
// `height` rows, each dot `scale` pixels wide, with `quiet` white pixels on
// both sides and `quiet` white rows above and below.
LuminanceImage barsToLuminance(const std::vector<std::uint8_t>& line, std::int64_t from, std::int64_t to,
                               int quiet = 40, int height = 40, int scale = 1);

// The dot at `d` of a packed line; white past its end.
bool isDotSet(const std::vector<std::uint8_t>& line, std::int64_t d);

}  // namespace tests
