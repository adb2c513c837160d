#pragma once
// Images made in code for tests and benchmarks. All are deterministic.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/image.h"

namespace tests {

inline constexpr platform::ARGBPixel kOpaqueBlack{255, 0, 0, 0};
inline constexpr platform::ARGBPixel kOpaqueWhite{255, 255, 255, 255};
inline constexpr platform::ARGBPixel kTransparent{0, 0, 0, 0};

// A straight (unpremultiplied) colour at an opacity, premultiplied.
platform::ARGBPixel premultiplied(std::uint8_t alpha, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

platform::Image solidImage(std::int64_t width, std::int64_t height, platform::ARGBPixel pixel, double scale = 1.0);

// Squares of `cell` pixels, `first` at the top left.
platform::Image checkerboard(std::int64_t width, std::int64_t height, std::int64_t cell,
                             platform::ARGBPixel first = kOpaqueBlack, platform::ARGBPixel second = kOpaqueWhite);

// Opaque grey from black at the left to white at the right.
platform::Image horizontalGradient(std::int64_t width, std::int64_t height);

// Opaque colour with smooth shading, soft shapes and grain, like a photo.
platform::Image photoLike(std::int64_t width, std::int64_t height, std::uint32_t seed = 1);

// Random premultiplied pixels of every opacity, transparent ones included.
platform::Image noiseImage(std::int64_t width, std::int64_t height, std::uint32_t seed = 1);

// A small picture drawn with one text row per pixel row: '#' opaque black,
// '.' opaque white, ' ' (or any other character) transparent. Rows shorter
// than the longest are padded with transparent pixels.
platform::Image pattern(const std::vector<std::string_view>& rows);

// Makes the rectangle [x, x + width) x [y, y + height) transparent (clipped).
void clearRect(platform::Image& image, std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height);

// The black-test view of pixels: rows of '#' for black, '.' for white, as the
// converter's black test sees them (alpha 0 is white; sum of colours < 381).
std::vector<std::string> blackRows(const platform::Image& image);

}  // namespace tests
