/*
 * Turns an image into a canvas of pixels that can be asked, dot by dot, whether it is black. The
 * constructor settles the size, stretches the image into the canvas and, on request, dithers it in
 * place; the queries then read those same pixels. A refused size leaves width and height at 0 and
 * the canvas empty, so the queries answer white.
 */
#include "printer/commands/devices/display_bitmap_converter.h"

#include <algorithm>

#include "platform/image_transform.h"
#include "platform/log.h"

namespace printer {

using platform::ARGBPixel;
using platform::Image;

SDCBBitmapConverter::SDCBBitmapConverter(const Image* image, bool diffusion, std::int64_t width,
                                         std::int64_t height) {
  std::int64_t w = width;
  if (w <= 0) {
    const double own = image != nullptr ? image->width() : 0.0;
    // One past the limit is enough to be refused below, and it avoids casting a double that may
    // not fit the integer.
    w = own > static_cast<double>(kMaxWidth) ? kMaxWidth + 1 : static_cast<std::int64_t>(own);
  }
  const std::int64_t h = height;
  if (w <= 0 || h <= 0) return;
  // Dividing rather than multiplying w by h keeps a huge height from overflowing; w is at least 1
  // here.
  if (w > kMaxWidth || h > kMaxPixels / w) {
    platform::log(
        "SDCBBitmapConverter: image not converted, the canvas is wider than 4096 dots or larger than 2^26 dots");
    return;
  }
  width_ = w;
  height_ = h;
  pixels_.assign(static_cast<std::size_t>((width_ + 7) * (height_ + 7)), ARGBPixel{});
  if (image != nullptr && !image->empty()) {
    // Stretched once into the whole canvas, its proportions ignored.
    const Image stretched = platform::resize(*image, width_, height_);
    if (stretched.pixelWidth() == width_ && stretched.pixelHeight() == height_) {
      for (std::int64_t x = 0; x < width_; ++x)
        for (std::int64_t y = 0; y < height_; ++y) at(x, y) = stretched.at(x, y);
    }
  }
  if (diffusion) effectDiffusion();
}

const ARGBPixel* SDCBBitmapConverter::pixel(std::int64_t x, std::int64_t y) const {
  if (x < 0 || y < 0 || x >= width_ + 7 || y >= height_ + 7 || pixels_.empty()) return nullptr;
  return &pixels_[static_cast<std::size_t>(x * (height_ + 7) + y)];
}

bool SDCBBitmapConverter::isPixelBlack(std::int64_t x, std::int64_t y) const {
  const ARGBPixel* p = pixel(x, y);
  if (p == nullptr || p->alpha == 0) return false;
  // Gray 126 sums to 378 and is black; gray 127 sums to 381 and is already white.
  return p->red + p->green + p->blue < 381;
}

// Levels come out brighter than the plain average: gray 100 gives 150, and gray 170 or more gives
// 255.
std::int64_t SDCBBitmapConverter::getPixelGrayLevel(std::int64_t x, std::int64_t y) const {
  const ARGBPixel* p = pixel(x, y);
  if (p == nullptr || p->alpha == 0) return 255;
  // (r + g + b) / 3 * 1.5, which is the sum halved.
  return std::min<std::int64_t>(255, (p->red + p->green + p->blue) / 2);
}

void SDCBBitmapConverter::effectDiffusion() {
  if (width_ <= 0 || height_ <= 0) return;
  // Errors only ever flow to this row and the next, so two rows suffice.
  std::vector<std::int64_t> current(static_cast<std::size_t>(width_), 0);
  std::vector<std::int64_t> next(static_cast<std::size_t>(width_), 0);
  for (std::int64_t y = 0; y < height_; ++y) {
    const bool forward = y % 2 == 0;
    const std::int64_t step = forward ? 1 : -1;
    for (std::int64_t i = 0; i < width_; ++i) {
      const std::int64_t x = forward ? i : width_ - 1 - i;
      const std::int64_t ahead = x + step;
      const std::int64_t behind = x - step;
      const bool aheadInside = ahead >= 0 && ahead < width_;
      const bool behindInside = behind >= 0 && behind < width_;
      // Works in darkness, not brightness: level 55 in a fresh row gives e = 200, so the dot turns
      // white and q = 12 passes 84 to the dot ahead. A second dot of level 55 then reaches 284,
      // turns black and has 29 left over. The level must be read before the pixel is overwritten.
      std::int64_t e = current[static_cast<std::size_t>(x)] + 255 - getPixelGrayLevel(x, y);
      ARGBPixel& p = at(x, y);
      std::int64_t d = e;
      if (e >= 255) {
        p.red = p.green = p.blue = 0;
        d = e - 255;
      } else {
        p.red = p.green = p.blue = 255;
      }
      const std::int64_t q = d / 16;
      if (aheadInside) current[static_cast<std::size_t>(ahead)] += 7 * q;
      if (y < height_ - 1) {
        next[static_cast<std::size_t>(x)] += 5 * q;
        if (behindInside) next[static_cast<std::size_t>(behind)] += 3 * q;
        if (aheadInside) next[static_cast<std::size_t>(ahead)] += q;
      }
    }
    // The errors gathered for the row below become the current ones; the other row must be zeroed,
    // or old errors would be counted again.
    current.swap(next);
    std::fill(next.begin(), next.end(), 0);
  }
}

}  // namespace printer
