// Barcode data from a page drawn by every image builder: byte 0 picks the
// symbology, byte 1 the width mode, bytes 2 and 3 a signed position; the rest
// is the data. Checks the sizes a reader of the images relies on.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "printer/commands/barcode/barcode_image_builder.h"
#include "printer/commands/barcode/code128_escaped_data.h"
#include "printer/commands/barcode/code93_code128_builders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 4) return 0;
  const auto symbology = static_cast<printer::SCBBarcodeSymbology>(bytes[0] % 10);
  const auto mode = static_cast<printer::SCBBarcodeWidth>(bytes[1] % 10);
  const auto position = static_cast<std::int16_t>(bytes[2] | (bytes[3] << 8));
  const printer::Bytes data(bytes + 4, bytes + size);

  auto builder = printer::ISIBBarcodeBuilder::createBarcodeImageBuilder(symbology, position);
  builder->createImage(data, mode);
  const std::int64_t width = builder->width();
  const auto rowBytes = static_cast<std::size_t>(width > 0 ? (width + 7) / 8 : 0);
  if (const printer::Bytes* line = builder->barcodeImage()) {
    if (line->size() < rowBytes || width <= builder->position()) std::abort();
  } else if (width != builder->position() || builder->hriImage() != nullptr) {
    std::abort();
  }
  if (const printer::Bytes* hri = builder->hriImage()) {
    if (hri->size() != rowBytes * 24) std::abort();
  }

  const auto escaped = printer::Code128EscapedData::read(data);
  const bool valid = printer::Code128BuilderImpl::createBarcodeData(data).has_value();
  if (escaped.has_value() != valid) std::abort();
  return 0;
}
