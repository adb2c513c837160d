/*
 * Writes each dot as one opaque pixel, 0 for black and 255 for white, at the same place.
 */
#include "tests/support/dot_grid.h"

namespace tests {

platform::Image DotGrid::toImage() const {
  platform::Image image(width_, height_);
  for (std::int64_t y = 0; y < height_; ++y) {
    for (std::int64_t x = 0; x < width_; ++x) {
      const std::uint8_t c = black(x, y) ? 0 : 255;
      image.at(x, y) = platform::ARGBPixel{255, c, c, c};
    }
  }
  return image;
}

}  // namespace tests
