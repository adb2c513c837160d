#pragma once
// A black-and-white picture given dot by dot, and the opaque image that shows
// it (black dots black, the rest white), for feeding the image converter.

#include <cstdint>
#include <vector>

#include "platform/image.h"

namespace tests {

class DotGrid {
 public:
  DotGrid(std::int64_t width, std::int64_t height)
      : width_(width), height_(height), dots_(static_cast<std::size_t>(width * height)) {}

  std::int64_t width() const { return width_; }
  std::int64_t height() const { return height_; }
  bool black(std::int64_t x, std::int64_t y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_ && dots_[static_cast<std::size_t>(y * width_ + x)];
  }
  void set(std::int64_t x, std::int64_t y, bool isBlack = true) {
    dots_[static_cast<std::size_t>(y * width_ + x)] = isBlack;
  }
  platform::Image toImage() const;

 private:
  std::int64_t width_;
  std::int64_t height_;
  std::vector<bool> dots_;
};

}  // namespace tests
