// Reads a barcode builder's bar line back into text with ZXing-C++, so tests can compare content
// instead of dots. The single line is turned into a grey image with margins, the decoder is
// limited to one format, and failure is reported through a flag in the result.
#define ZX_USE_UTF8 1
#include "tests/printer/commands/barcode/barcode_decode.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>
#include <ZXing/Result.h>

#include "tests/support/barcode_image.h"

namespace tests {

namespace {

ZXing::BarcodeFormat formatOf(Symbology symbology) {
  switch (symbology) {
    case Symbology::UPCE:
      return ZXing::BarcodeFormat::UPCE;
    case Symbology::UPCA:
      return ZXing::BarcodeFormat::UPCA;
    case Symbology::EAN8:
      return ZXing::BarcodeFormat::EAN8;
    case Symbology::EAN13:
      return ZXing::BarcodeFormat::EAN13;
    case Symbology::Code39:
      return ZXing::BarcodeFormat::Code39;
    case Symbology::ITF:
      return ZXing::BarcodeFormat::ITF;
    case Symbology::Codabar:
      return ZXing::BarcodeFormat::Codabar;
    case Symbology::Code93:
      return ZXing::BarcodeFormat::Code93;
    case Symbology::Code128:
      return ZXing::BarcodeFormat::Code128;
  }
  // Reached only by a value outside the enumeration, as the switch has no default and names each
  // enumerator.
  return ZXing::BarcodeFormat::None;
}

}  // namespace

Decoded decodeBarLine(const printer::ISIBBarcodeBuilder& builder, Symbology symbology, int scale) {
  Decoded decoded;
  const printer::Bytes* line = builder.barcodeImage();
  // A builder that has drawn nothing has no line; the result then says not found.
  if (line == nullptr) return decoded;
  const LuminanceImage image = barsToLuminance(*line, builder.position(), builder.width(), 40, 30, scale);
  ZXing::ImageView view(image.pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum);
  ZXing::DecodeHints hints;
  hints.setFormats(formatOf(symbology));
  hints.setTryHarder(true);
  hints.setTryRotate(false);
  // Keeps the Codabar start and stop letters, which are otherwise stripped from the content.
  hints.setReturnCodabarStartEnd(true);
  const ZXing::Result result = ZXing::ReadBarcode(view, hints);
  if (!result.isValid()) return decoded;
  // Set only once the result is valid, so text and identifier are meaningful only when found is
  // true.
  decoded.found = true;
  decoded.text.assign(result.bytes().begin(), result.bytes().end());
  decoded.symbologyIdentifier = result.symbologyIdentifier();
  return decoded;
}

}  // namespace tests
