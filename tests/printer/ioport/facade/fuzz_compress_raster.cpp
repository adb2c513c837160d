// The raster data of portable ESC/POS printers. The input is the width (1
// byte), the height (2 bytes, signed) and the image; the frames must read
// back to the image's first width x height bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "printer/ioport/facade/da_zera.h"

namespace {

// Unpacks one frame's stream of `size` bytes from at; false on a bad item.
bool unpack(const std::vector<std::uint8_t>& in, std::size_t& at, std::size_t size, std::vector<std::uint8_t>& out) {
  const std::size_t target = out.size() + size;
  while (out.size() < target) {
    if (at >= in.size()) return false;
    const std::uint8_t header = in[at++];
    if (header >= 0xC2 && header <= 0xFA) {
      if (at >= in.size()) return false;
      out.insert(out.end(), header - 0xC0, in[at++]);
    } else if (header >= 0x81 && header <= 0xBA) {
      const std::size_t n = header - 0x80;
      if (in.size() - at < n) return false;
      out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(at),
                 in.begin() + static_cast<std::ptrdiff_t>(at + n));
      at += n;
    } else {
      return false;
    }
  }
  return out.size() == target;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::int32_t width = data[0];
  const std::int32_t height = static_cast<std::int16_t>(data[1] | (data[2] << 8));
  const std::uint8_t* image = data + 3;
  const std::size_t imageLength = size - 3;
  const auto out = printer::DAZera::compressRasterData(width, height, image, imageLength, std::string("mini"));
  const bool fits = width >= 1 && height >= 0 && imageLength >= static_cast<std::size_t>(width) * height;
  if (height == 0) {
    if (!out || !out->empty()) __builtin_trap();
    return 0;
  }
  if (out.has_value() != fits) __builtin_trap();
  if (!out) return 0;
  std::vector<std::uint8_t> back;
  std::size_t at = 0;
  for (std::int32_t rows = height; rows > 0;) {
    const std::int32_t r = rows > 255 ? 255 : rows;
    const std::uint8_t head[5] = {0x1B, 0x58, 0x33, static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(r)};
    for (std::uint8_t b : head) {
      if (at >= out->size() || (*out)[at++] != b) __builtin_trap();
    }
    if (!unpack(*out, at, static_cast<std::size_t>(width) * r, back)) __builtin_trap();
    const std::uint8_t tail[4] = {0x1B, 0x58, 0x32, static_cast<std::uint8_t>(r)};
    for (std::uint8_t b : tail) {
      if (at >= out->size() || (*out)[at++] != b) __builtin_trap();
    }
    rows -= r;
  }
  if (at != out->size() || back != std::vector<std::uint8_t>(image, image + back.size())) __builtin_trap();
  return 0;
}
