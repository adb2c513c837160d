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
  // image's own width; bothScale keeps the aspect ratio. A canvas wider than
  // 4096 dots or larger than 2^26 dots is refused with a log line, and a
  // size that truncates to 0 gives 0 x 0 as well: nothing prints.
  SCBBitmapConverter(const platform::Image* image, bool diffusion, std::int64_t width, bool bothScale,
                     SCBBitmapConverterRotation rotation);

  std::int64_t width() const { return width_; }
  std::int64_t height() const { return height_; }
  // Defined for 0 <= x < width + 7 and 0 <= y < height + 7; white elsewhere.
  bool isPixelBlack(std::int64_t x, std::int64_t y) const;
  // 0..255: min(255, (red + green + blue) / 2), and 255 where alpha is 0
  // or outside the canvas.
  std::int64_t getPixelGrayLevel(std::int64_t x, std::int64_t y) const;
  // Turns every canvas pixel pure black or white by serpentine error
  // diffusion; the constructor does it when asked for diffusion.
  void effectDiffusion();

 private:
  // Column-major canvas of (width + 7) x (height + 7); the padding is zero.
  std::vector<ARGBPixel> pixels_;
  std::int64_t height_ = 0;
  std::int64_t width_ = 0;
};

}  // namespace printer
