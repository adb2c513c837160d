#pragma once
// QR code commands: the printer builds the symbol from its parameters and
// data (Vuva, ESC/POS and mobile ESC/POS forms), or the symbol is generated
// as an image and printed as raster (VuvaGraphic). The cell size, in dots per
// module side, is clamped to 2..8; a model or level outside its list gives
// the byte 00. Data too long for its length field appends nothing.

#include <cstdint>

#include "printer/commands/types.h"

namespace printer {

class SCBQrCode {
 public:
  static void appendVuva(Bytes& buffer, const Bytes& otherData, SCBQrCodeModel model, SCBQrCodeLevel level,
                         std::int64_t cell);
  // The model is not used; a level outside L..H generates level M. Nothing
  // is appended for empty data or data no QR code holds.
  static void appendVuvaGraphic(Bytes& buffer, const Bytes& otherData, SCBQrCodeModel model, SCBQrCodeLevel level,
                                std::int64_t cell, std::int64_t position);
  static void appendEscPos(Bytes& buffer, const Bytes& otherData, SCBQrCodeModel model, SCBQrCodeLevel level,
                           std::int64_t cell);
  // The model is not used.
  static void appendEscPosMobile(Bytes& buffer, const Bytes& otherData, SCBQrCodeModel model, SCBQrCodeLevel level,
                                 std::int64_t cell);
  // Dot impact printers print no QR codes: appends nothing.
  static void appendVuvaDotImpact(Bytes& buffer, const Bytes& otherData, SCBQrCodeModel model, SCBQrCodeLevel level,
                                  std::int64_t cell);
};

}  // namespace printer
