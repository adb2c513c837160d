// Decoding arbitrary bytes as PNG or JPEG: no crash, leak or overread, and a
// decoded image is consistent and within the size cap. Its conversion to
// dots must hold up too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/image_codec.h"
#include "printer/commands/raster/bitmap_converter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto image = platform::decodeImage(data, size);
  if (!image) return 0;
  if (image->pixelWidth() * image->pixelHeight() > platform::kMaxImagePixels ||
      static_cast<std::int64_t>(image->pixels().size()) != image->pixelWidth() * image->pixelHeight())
    std::abort();
  const printer::SCBBitmapConverter converter(&*image, size % 2 == 0, 64, true,
                                              static_cast<printer::SCBBitmapConverterRotation>(size % 5));
  std::int64_t black = 0;
  for (std::int64_t y = 0; y < converter.height() + 7; ++y)
    for (std::int64_t x = 0; x < converter.width() + 7; ++x) black += converter.isPixelBlack(x, y);
  return black < 0;
}
