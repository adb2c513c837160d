// Interim converter: copies the image at its own size (no scaling, turning
// or diffusion) until the full converter lands.
#include "printer/commands/bitmap_converter.h"

namespace printer {

SCBBitmapConverter::SCBBitmapConverter(const platform::Image* image, bool, std::int64_t, bool,
                                       SCBBitmapConverterRotation) {
  if (image == nullptr || image->empty()) return;
  width_ = image->pixelWidth();
  height_ = image->pixelHeight();
  pixels_.assign(static_cast<std::size_t>((width_ + 7) * (height_ + 7)), ARGBPixel{});
  for (std::int64_t x = 0; x < width_; ++x)
    for (std::int64_t y = 0; y < height_; ++y) pixels_[static_cast<std::size_t>(x * (height_ + 7) + y)] = image->at(x, y);
}

bool SCBBitmapConverter::isPixelBlack(std::int64_t x, std::int64_t y) const {
  const ARGBPixel& p = pixels_[static_cast<std::size_t>(x * (height_ + 7) + y)];
  return p.alpha != 0 && p.red + p.green + p.blue < 381;
}

std::int64_t SCBBitmapConverter::getPixelGrayLevel(std::int64_t, std::int64_t) const { return 255; }
void SCBBitmapConverter::effectDiffusion() {}

}  // namespace printer
