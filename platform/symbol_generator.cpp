/*
 * Encodes bytes as QR or PDF417 symbols with libqrencode or zint, then copies the module grid onto
 * an all-light canvas, painting just the dark modules. Input size is checked before the narrowing
 * to int, and a failed encoding gives the empty image. Smart pointers free the library's symbol on
 * every return path.
 */
#include "platform/symbol_generator.h"

#include <qrencode.h>
#include <zint.h>

#include <memory>

namespace platform {

namespace {

// Larger than any symbol can hold; keeps the length within the libraries' int.
constexpr std::size_t kMaxSymbolData = 1 << 16;

constexpr ARGBPixel kDark{255, 0, 0, 0};
constexpr ARGBPixel kLight{255, 255, 255, 255};

Image lightImage(std::int64_t width, std::int64_t height) {
  Image image(width, height);
  for (ARGBPixel& p : image.pixels()) p = kLight;
  return image;
}

QRecLevel qrLevel(QrCorrectionLevel level) {
  switch (level) {
    case QrCorrectionLevel::L:
      return QR_ECLEVEL_L;
    case QrCorrectionLevel::Q:
      return QR_ECLEVEL_Q;
    case QrCorrectionLevel::H:
      return QR_ECLEVEL_H;
    // M shares the final return, which also catches a value outside the enumeration.
    case QrCorrectionLevel::M:
      break;
  }
  return QR_ECLEVEL_M;
}

}  // namespace

Image generateQrCode(std::span<const std::uint8_t> data, QrCorrectionLevel level) {
  if (data.empty() || data.size() > kMaxSymbolData) return Image();
  // Version 0 lets the library pick the size; null means the data did not fit or encoding failed.
  const std::unique_ptr<QRcode, void (*)(QRcode*)> code(
      QRcode_encodeData(static_cast<int>(data.size()), data.data(), 0, qrLevel(level)), QRcode_free);
  if (!code || code->width <= 0) return Image();
  constexpr std::int64_t quiet = 4;
  const std::int64_t modules = code->width;
  Image image = lightImage(modules + 2 * quiet, modules + 2 * quiet);
  for (std::int64_t y = 0; y < modules; ++y) {
    for (std::int64_t x = 0; x < modules; ++x) {
      // Only bit 0 of a module's byte is its colour; the other bits describe its role. A 21-module
      // code gives a 29-pixel image.
      if (code->data[y * modules + x] & 1) image.at(x + quiet, y + quiet) = kDark;
    }
  }
  return image;
}

Image generatePdf417(std::span<const std::uint8_t> data, int rows, int columns, int level) {
  if (data.empty() || data.size() > kMaxSymbolData) return Image();
  const std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
  if (!symbol) return Image();
  symbol->symbology = BARCODE_PDF417;
  symbol->input_mode = DATA_MODE;
  // A level out of range falls back to automatic rather than failing.
  symbol->option_1 = level >= 0 && level <= 8 ? level : -1;
  symbol->option_2 = columns > 0 ? columns : 0;
  symbol->option_3 = rows > 0 ? rows : 0;
  // Codes below ZINT_ERROR are warnings, and the symbol is still drawn.
  if (ZBarcode_Encode(symbol.get(), data.data(), static_cast<int>(data.size())) >= ZINT_ERROR) return Image();
  const std::int64_t symbolRows = symbol->rows;
  const std::int64_t width = symbol->width;
  if (symbolRows <= 0 || width <= 0) return Image();
  constexpr std::int64_t quiet = 2;
  constexpr std::int64_t rowPixels = 3;
  Image image = lightImage(width + 2 * quiet, symbolRows * rowPixels);
  for (std::int64_t r = 0; r < symbolRows; ++r) {
    for (std::int64_t x = 0; x < width; ++x) {
      // Modules are packed eight to a byte, lowest bit first: x = 10 reads bit 2 of byte 1.
      if (((symbol->encoded_data[r][x >> 3] >> (x & 7)) & 1) == 0) continue;
      for (std::int64_t k = 0; k < rowPixels; ++k) image.at(x + quiet, r * rowPixels + k) = kDark;
    }
  }
  return image;
}

}  // namespace platform
