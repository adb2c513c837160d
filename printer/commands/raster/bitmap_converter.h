#pragma once
// An image reduced to black and white dots at a chosen width, aspect and turn.

#include <cstdint>
#include <memory>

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
  // Defined for 0 <= x < width + 7 and 0 <= y < height + 7; white past the
  // width and the height, and everywhere outside.
  bool isPixelBlack(std::int64_t x, std::int64_t y) const;
  // isPixelBlack for count dots of column x from row y down, one byte each
  // (1 black, 0 white).
  void blackColumn(std::int64_t x, std::int64_t y, std::int64_t count, std::uint8_t* out) const;
  // The dots of row y (0 <= y < height) packed eight to a byte, the
  // leftmost in the most significant bit: blackRowBytes() bytes, bit
  // 7 - x % 8 of byte x / 8 set where isPixelBlack(x, y). The dots past
  // the width are white. For the raster encoders, which read whole rows.
  const std::uint8_t* blackRow(std::int64_t y) const { return black_.get() + y * blackRowBytes_; }
  std::int64_t blackRowBytes() const { return blackRowBytes_; }
  // 0..255: min(255, (red + green + blue) / 2), and 255 where alpha is 0
  // or outside the canvas.
  std::int64_t getPixelGrayLevel(std::int64_t x, std::int64_t y) const;
  // Turns every pixel pure black or white by serpentine error diffusion;
  // the constructor does it when asked for diffusion.
  void effectDiffusion();

 private:
  // The two ways of filling the converter from the scaled and turned image.
  void fillPlain(const platform::Image& image);
  void fillDiffused(const platform::Image& image);

  // What the readers need and no more: the black dots packed by rows (see
  // blackRow), and, until the dots are diffused, the grey levels row by
  // row. Once diffused, every dot is pure black or white and its grey level
  // follows from it. No canvas of pixels is kept: the padding the encoders
  // may read past the width is answered by the bounds (white).
  std::unique_ptr<std::uint8_t[]> black_;
  std::unique_ptr<std::uint8_t[]> grey_;
  std::int64_t blackRowBytes_ = 0;
  std::int64_t height_ = 0;
  std::int64_t width_ = 0;
};

}  // namespace printer
