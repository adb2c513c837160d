#pragma once
// One-dimensional barcodes. The printer draws the symbol itself in every
// command family except the raster-only one, where the symbol is drawn into a
// bar line by a barcode image builder and sent as raster rows. Dot impact
// printers print no barcodes.
//
// A symbology, width mode or switch outside its table gives the byte 00 in
// its place. Code 128 data is given in its escaped form; data that breaks
// its rules prints no barcode.

#include <cstdint>
#include <optional>

#include "printer/commands/types.h"

namespace printer {

class SCBBarcode {
 public:
  // ESC b s m w h, the data (converted for Code 128 and Code 93), then RS.
  // Refused Code 128 data, and data of the other symbologies that holds an
  // RS of its own, send only the RS.
  static void appendVuva(Bytes& buffer, const Bytes& otherData, SCBBarcodeSymbology symbology,
                         SCBBarcodeWidth width, std::int64_t height, bool hri);
  // The bar line repeated for the height (1..255 rows), then, when asked
  // for, the 24 rows of the human-readable line between two dot feeds. The
  // position is the left offset in dots. Nothing for data the image builder
  // refuses.
  static void appendVuvaGraphic(Bytes& buffer, const Bytes& otherData, SCBBarcodeSymbology symbology,
                                SCBBarcodeWidth width, std::int64_t height, bool hri, std::int64_t position);
  // GS H, GS h, GS w, then GS k m n with the data unchanged. Data longer
  // than the one-byte length field sends nothing at all.
  static void appendEscPos(Bytes& buffer, const Bytes& otherData, SCBBarcodeSymbology symbology,
                           SCBBarcodeWidth width, std::int64_t height, bool hri);
  // GS H, GS h, GS w, GS k m n with the data (Code 128 converted), then LF.
  // Refused or over-long data leaves out the GS k command only.
  static void appendEscPosMobile(Bytes& buffer, const Bytes& otherData, SCBBarcodeSymbology symbology,
                                 SCBBarcodeWidth width, std::int64_t height, bool hri);
  // Appends nothing.
  static void appendVuvaDotImpact(Bytes& buffer, const Bytes& otherData, SCBBarcodeSymbology symbology,
                                  SCBBarcodeWidth width, std::int64_t height, bool hri);

  // Escaped Code 128 data as the Vuva printers' Code 128 text: control
  // characters, "%", DEL and the function characters as "%" escapes, set C
  // values as digit pairs. None for data that breaks the escaped form.
  static std::optional<Bytes> parseVuvaCode128Data(const Bytes& otherData);
  // Code 93 data as the Vuva printers' Code 93 text; never refused.
  static Bytes parseVuvaCode93Data(const Bytes& otherData);
  // Escaped Code 128 data as the mobile printers' Code 128 bytes: data bytes
  // as they are, set C values as digit pairs, FNC1..FNC4 as C1..C4. None for
  // data that breaks the escaped form.
  static std::optional<Bytes> parseEscPosMobileCode128Data(const Bytes& otherData);
};

}  // namespace printer
