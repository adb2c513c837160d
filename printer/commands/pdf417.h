#pragma once
// PDF417 commands: the printer builds the symbol from its parameters and
// data (Vuva, ESC/POS and mobile ESC/POS forms), or the symbol is generated
// as an image and printed as raster (VuvaGraphic). Rows (line) below 3 mean
// automatic, else at most 90; columns 0..30, and 1 when both are automatic;
// module width and aspect (row height in modules) 2..8; a level outside 0..8
// gives the byte 00. Data too long for its length field appends nothing.

#include <cstdint>

#include "printer/commands/types.h"

namespace printer {

class SCBPdf417 {
 public:
  static void appendVuva(Bytes& buffer, const Bytes& otherData, std::int64_t line, std::int64_t column,
                         SCBPdf417Level level, std::int64_t module, std::int64_t aspect);
  // A level outside 0..8 generates the automatic level. Nothing is appended
  // for empty data or data that no symbol of these settings holds.
  static void appendVuvaGraphic(Bytes& buffer, const Bytes& otherData, std::int64_t line, std::int64_t column,
                                SCBPdf417Level level, std::int64_t module, std::int64_t aspect, std::int64_t position);
  static void appendEscPos(Bytes& buffer, const Bytes& otherData, std::int64_t line, std::int64_t column,
                           SCBPdf417Level level, std::int64_t module, std::int64_t aspect);
  // Rows are not used; columns 1..30, module 2..8, aspect 2..5.
  static void appendEscPosMobile(Bytes& buffer, const Bytes& otherData, std::int64_t line, std::int64_t column,
                                 SCBPdf417Level level, std::int64_t module, std::int64_t aspect);
  // Dot impact printers print no PDF417 symbols: appends nothing.
  static void appendVuvaDotImpact(Bytes& buffer, const Bytes& otherData, std::int64_t line, std::int64_t column,
                                  SCBPdf417Level level, std::int64_t module, std::int64_t aspect);
};

}  // namespace printer
