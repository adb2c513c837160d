#pragma once
// An image stretched to the customer display's graphic area and reduced to
// black and white dots.

#include <cstdint>
#include <vector>

#include "platform/image.h"

namespace printer {

class SDCBBitmapConverter {
 public:
  // Stretches image into a width x height canvas, its proportions ignored.
  // width <= 0 takes the image's own width; a height <= 0, or a canvas too
  // large to be a display image, gives the 0 x 0 converter. No image, or an
  // empty one, gives a transparent (white) canvas of that size.
  SDCBBitmapConverter(const platform::Image* image, bool diffusion, std::int64_t width, std::int64_t height);

  std::int64_t width() const { return width_; }
  std::int64_t height() const { return height_; }
  // Answers white for every pixel outside the canvas.
  bool isPixelBlack(std::int64_t x, std::int64_t y) const;
  // 0..255; 255 for a transparent pixel and outside the canvas.
  std::int64_t getPixelGrayLevel(std::int64_t x, std::int64_t y) const;
  // Serpentine error diffusion to pure black and white; alpha is kept.
  void effectDiffusion();

  // The widest canvas and the most pixels a converter takes.
  static constexpr std::int64_t kMaxWidth = 4096;
  static constexpr std::int64_t kMaxPixels = platform::kMaxImagePixels;

 private:
  const platform::ARGBPixel* pixel(std::int64_t x, std::int64_t y) const;
  platform::ARGBPixel& at(std::int64_t x, std::int64_t y) {
    return pixels_[static_cast<std::size_t>(x * (height_ + 7) + y)];
  }

  // Column-major canvas of (width + 7) x (height + 7); the padding is zero.
  std::vector<platform::ARGBPixel> pixels_;
  std::int64_t height_ = 0;
  std::int64_t width_ = 0;
};

}  // namespace printer
