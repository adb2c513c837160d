#pragma once
// The platform image: a grid of 8-bit premultiplied ARGB pixels, the first
// row at the top. Decoding, scaling and turning live beside it
// (image_codec.h, image_transform.h).

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// The largest image, in pixels, that decoding and resampling will make.
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 26;

// One canvas pixel; the colours are premultiplied by alpha.
struct ARGBPixel {
  std::uint8_t alpha = 0;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const ARGBPixel&, const ARGBPixel&) = default;
};

class Image {
 public:
  Image() = default;
  // A transparent image of width x height pixels. scale is the number of
  // pixels per logical unit (the logical size is pixels / scale).
  Image(std::int64_t width, std::int64_t height, double scale = 1.0)
      : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0), scale_(scale > 0 ? scale : 1.0),
        pixels_(static_cast<std::size_t>(width_ * height_)) {}

  std::int64_t pixelWidth() const { return width_; }
  std::int64_t pixelHeight() const { return height_; }
  double scale() const { return scale_; }
  // The logical size, as the image reports it.
  double width() const { return static_cast<double>(width_) / scale_; }
  double height() const { return static_cast<double>(height_) / scale_; }
  bool empty() const { return width_ == 0 || height_ == 0; }

  ARGBPixel& at(std::int64_t x, std::int64_t y) { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }
  const ARGBPixel& at(std::int64_t x, std::int64_t y) const {
    return pixels_[static_cast<std::size_t>(y * width_ + x)];
  }
  std::vector<ARGBPixel>& pixels() { return pixels_; }
  const std::vector<ARGBPixel>& pixels() const { return pixels_; }

 private:
  std::int64_t width_ = 0;
  std::int64_t height_ = 0;
  double scale_ = 1.0;
  std::vector<ARGBPixel> pixels_;
};

using ImagePtr = std::shared_ptr<const Image>;

}  // namespace platform
