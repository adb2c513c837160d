#pragma once
// Raster image encoders: the commands that print a converter's black dots,
// band by band, in each printer command language. Blank rows are not sent
// but fed; widths are capped at the printers' 1024 dots (255 for dot impact)
// and positions clamped. Nothing is checked against what a printer can take.

#include <cstdint>

#include "platform/image.h"
#include "printer/commands/raster/bitmap_converter.h"
#include "printer/commands/types.h"

namespace printer {

class SCBBitmap {
 public:
  // Eight-row bands, ESC GS S.
  static void appendVuvaPRNT(Bytes& buffer, const SCBBitmapConverter& converter, std::int64_t position,
                             bool compression);
  // Eight-row bands, each sent PackBits-packed (ESC GS X) when that is shorter.
  static void appendVuvaPRNTL(Bytes& buffer, const SCBBitmapConverter& converter, std::int64_t position,
                              bool compression);
  // 24-row bands, ESC k.
  static void appendVuvaLine(Bytes& buffer, const SCBBitmapConverter& converter, std::int64_t position,
                             bool compression);
  // One raster command per row; the position shifts the image within the row.
  static void appendVuvaGraphic(Bytes& buffer, const SCBBitmapConverter& converter, std::int64_t position,
                                bool compression);
  // A generated symbol image enlarged to width x height dots by repeating
  // pixels (each dot takes the pixel under its centre), printed as the
  // VuvaGraphic form with compression prints the converter of that enlarged
  // image, without making it. A size past platform::kMaxImagePixels, which
  // no image may have, prints nothing.
  static void appendVuvaGraphicSymbol(Bytes& buffer, const platform::Image& symbol, std::int64_t width,
                                      std::int64_t height, std::int64_t position);
  // Bands of 8-dot columns, ESC K.
  static void appendVuvaDotImpact(Bytes& buffer, const SCBBitmapConverter& converter, std::int64_t position,
                                  bool compression);
  // Eight-row bands, GS v 0.
  static void appendEscPos(Bytes& buffer, const SCBBitmapConverter& converter, std::int64_t position, bool compression);
  // Bands of 24-dot columns, ESC * 33.
  static void appendEscPosPageMode(Bytes& buffer, const SCBBitmapConverter& converter, std::int64_t position,
                                   bool compression);
  // 24-row bands, every one sent, packed (ESC X 3) or raw (ESC X 4); outside
  // page mode inside a print area of its own. compression has no effect.
  static void appendEscPosMobile(Bytes& buffer, const SCBBitmapConverter& converter, std::int64_t position,
                                 bool compression, bool pageMode);
};

}  // namespace printer
