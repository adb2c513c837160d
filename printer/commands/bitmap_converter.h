#pragma once
// An image reduced to black and white dots at a chosen width, aspect and turn.

#include <cstdint>
#include <vector>

#include "platform/image.h"
#include "printer/commands/types.h"

namespace printer {

using platform::ARGBPixel;

class SCBBitmapConverter {
 public:
  // Converts image (null gives the 0 x 0 converter). width <= 0 takes the
  // image's own width; bothScale keeps the aspect ratio.
  SCBBitmapConverter(const platform::Image* image, bool diffusion, std::int64_t width, bool bothScale,
                     SCBBitmapConverterRotation rotation);

  std::int64_t width() const { return width_; }
  std::int64_t height() const { return height_; }
  // Defined for 0 <= x < width + 7 and 0 <= y < height + 7; white elsewhere.
  bool isPixelBlack(std::int64_t x, std::int64_t y) const;
  std::int64_t getPixelGrayLevel(std::int64_t x, std::int64_t y) const;
  void effectDiffusion();

 private:
  // Column-major canvas of (width + 7) x (height + 7); the padding is zero.
  std::vector<ARGBPixel> pixels_;
  std::int64_t height_ = 0;
  std::int64_t width_ = 0;
};

}  // namespace printer
