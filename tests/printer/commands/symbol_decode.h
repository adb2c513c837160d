#pragma once
// Reads back what the raster-only QR code and PDF417 forms print: the bytes
// are replayed onto paper, the paper becomes a grey image with a white border
// and ZXing-C++ decodes it, independently of the generators used to print.

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/raster_replay.h"

namespace tests {

struct DecodedSymbol {
  std::vector<std::uint8_t> bytes;
  std::string ecLevel;
};

inline std::optional<DecodedSymbol> decodePrintedSymbol(const std::vector<std::uint8_t>& commands,
                                                        ZXing::BarcodeFormat format, std::int64_t width) {
  const Replay replay = replayRaster(RasterForm::VuvaGraphic, commands);
  if (!replay.error.empty()) return std::nullopt;
  constexpr std::int64_t border = 16;
  const std::int64_t w = width + 2 * border;
  const std::int64_t h = replay.advance + 2 * border;
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(w * h), 255);
  for (std::int64_t y = 0; y < replay.advance; ++y) {
    for (std::int64_t x = 0; x < width; ++x) {
      if (replay.paper.black(x, y)) grey[static_cast<std::size_t>((y + border) * w + x + border)] = 0;
    }
  }
  ZXing::DecodeHints hints;
  hints.setFormats(format);
  hints.setTryHarder(true);
  const ZXing::Result result = ZXing::ReadBarcode(
      ZXing::ImageView(grey.data(), static_cast<int>(w), static_cast<int>(h), ZXing::ImageFormat::Lum), hints);
  if (!result.isValid()) return std::nullopt;
  return DecodedSymbol{std::vector<std::uint8_t>(result.bytes().begin(), result.bytes().end()), result.ecLevel()};
}

}  // namespace tests
