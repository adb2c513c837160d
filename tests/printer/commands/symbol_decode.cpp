// Replays print commands onto simulated paper, copies the dots into an 8-bit grey image and lets
// ZXing read the symbol back from it.
#define ZX_USE_UTF8 1
#include "tests/printer/commands/symbol_decode.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>
#include <ZXing/Result.h>

#include "tests/support/raster_replay.h"

namespace tests {

std::optional<DecodedSymbol> decodePrintedSymbol(const std::vector<std::uint8_t>& commands, PrintedSymbol symbol,
                                                 std::int64_t width) {
  const Replay replay = replayRaster(RasterForm::VuvaGraphic, commands);
  if (!replay.error.empty()) return std::nullopt;
  // Barcode readers need a blank quiet zone, so 16 white dots surround the print: a width of 100
  // gives an image 132 wide.
  constexpr std::int64_t border = 16;
  const std::int64_t w = width + 2 * border;
  const std::int64_t h = replay.advance + 2 * border;
  // White everywhere first, so the loop writes black dots only and the border stays blank. Dot (0,
  // 0) lands at index 16 * w + 16.
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(w * h), 255);
  for (std::int64_t y = 0; y < replay.advance; ++y) {
    for (std::int64_t x = 0; x < width; ++x) {
      if (replay.paper.black(x, y)) grey[static_cast<std::size_t>((y + border) * w + x + border)] = 0;
    }
  }
  ZXing::DecodeHints hints;
  hints.setFormats(symbol == PrintedSymbol::QRCode ? ZXing::BarcodeFormat::QRCode : ZXing::BarcodeFormat::PDF417);
  hints.setTryHarder(true);
  const ZXing::ImageView view(grey.data(), static_cast<int>(w), static_cast<int>(h), ZXing::ImageFormat::Lum);
  const ZXing::Result result = ZXing::ReadBarcode(view, hints);
  if (!result.isValid()) return std::nullopt;
  return DecodedSymbol{std::vector<std::uint8_t>(result.bytes().begin(), result.bytes().end()), result.ecLevel()};
}

}  // namespace tests
