// Raster data for portable ESC/POS printers: the image in frames of up to 255
// rows, each frame's rows packed as one stream.

#include <span>

#include "printer/commands/raster/raster_packing.h"
#include "printer/ioport/facade/da_zera.h"

namespace printer {

namespace {

constexpr std::int32_t kRowsPerFrame = 255;

}  // namespace

std::optional<Bytes> DAZera::compressRasterData(std::int32_t width, std::int32_t height, const std::uint8_t* image,
                                                std::size_t imageLength,
                                                const std::optional<std::string>& portSettings) {
  const auto parameters = parsePortParameters(std::nullopt, portSettings.value_or(""));
  if (!parameters || parameters->deviceType != PortDeviceType::Portable ||
      parameters->emulation != PortEmulation::EscPos) {
    return std::nullopt;
  }
  Bytes out;
  if (height == 0) return out;
  // The frame header carries the width in one byte, and every row must be
  // there to read.
  if (width < 1 || width > 255 || height < 0 || image == nullptr) return std::nullopt;
  const std::uint64_t total = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (imageLength < total) return std::nullopt;

  const auto w = static_cast<std::size_t>(width);
  // Room for the packed rows at their usual size and every frame's header,
  // so that packing a frame does not move what the frames before it wrote.
  const std::size_t frames = static_cast<std::size_t>(height) / kRowsPerFrame + 1;
  out.reserve(static_cast<std::size_t>(total) + static_cast<std::size_t>(total) / 58 + frames * 16);
  std::size_t at = 0;
  for (std::int32_t remaining = height; remaining > 0;) {
    const std::int32_t rows = std::min(remaining, kRowsPerFrame);
    const auto r = static_cast<std::uint8_t>(rows);
    out.insert(out.end(), {0x1B, 0x58, 0x33, static_cast<std::uint8_t>(width), r});
    const std::size_t n = w * static_cast<std::size_t>(rows);
    appendPack58(out, std::span<const std::uint8_t>(image + at, n));
    out.insert(out.end(), {0x1B, 0x58, 0x32, r});
    at += n;
    remaining -= rows;
  }
  return out;
}

std::optional<Bytes> DAZera::generateBitImageCommand(std::int32_t width, std::int32_t height,
                                                     const std::uint8_t* image, std::size_t imageLength,
                                                     const std::optional<std::string>& portSettings) {
  return compressRasterData(width, height, image, imageLength, portSettings);
}

}  // namespace printer
