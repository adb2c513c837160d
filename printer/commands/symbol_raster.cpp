/*
 * Scales a symbol to the requested dots, converts it to black and white and passes it to the
 * raster encoder, appending nothing for empty input or sizes.
 */
#include "printer/commands/symbol_raster.h"

#include "platform/image_transform.h"
#include "printer/commands/bitmap.h"
#include "printer/commands/bitmap_converter.h"

namespace printer {

void appendVuvaGraphicSymbol(Bytes& buffer, const platform::Image& symbol, std::int64_t width, std::int64_t height,
                             std::int64_t position) {
  if (symbol.empty() || width <= 0 || height <= 0) return;
  const platform::Image enlarged = platform::resizeNearest(symbol, width, height);
  if (enlarged.empty()) return;
  // Width -1 keeps the enlarged image's own width, avoiding a second scaling.
  const SCBBitmapConverter converter(&enlarged, false, -1, true, SCBBitmapConverterRotation::Normal);
  SCBBitmap::appendVuvaGraphic(buffer, converter, position, true);
}

}  // namespace printer
