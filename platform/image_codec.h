#pragma once
// Decoding PNG and JPEG data into an Image (8-bit premultiplied ARGB, the
// first row at the top). A JPEG's EXIF orientation is applied, so the image
// comes out upright. Bad, truncated, unsupported or oversized data (more
// than kMaxImagePixels) gives no image; decoding never crashes on it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/image.h"

namespace platform {

// Chooses the format by its signature.
std::optional<Image> decodeImage(const std::uint8_t* data, std::size_t size);
std::optional<Image> decodeImage(const std::vector<std::uint8_t>& data);

std::optional<Image> decodePng(const std::uint8_t* data, std::size_t size);
std::optional<Image> decodeJpeg(const std::uint8_t* data, std::size_t size);

// The orientation tag (1..8) of an APP1 payload that starts with "Exif\0\0";
// 1 when the payload is not Exif, has no orientation or is malformed.
int exifOrientation(const std::uint8_t* app1, std::size_t size);

// The image as displayed under an EXIF orientation (1..8; others give a copy).
Image applyExifOrientation(const Image& stored, int orientation);

}  // namespace platform
