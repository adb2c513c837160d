#pragma once
// Page mode: a print area that is composed first and printed at its end, in
// one of four print directions.
//
// The area and the vertical position are dots in two bytes each; values
// below 0 or above 65535 are held at those bounds. The rotation is numbered
// like SCBBitmapConverterRotation; any other number gives the direction 00.
// The VuvaGraphic and dot-impact printers have no page mode: their forms
// append nothing.

#include <cstdint>

#include "printer/commands/types.h"

namespace printer {

class SCBBeginPageMode {
 public:
  static void appendVuva(Bytes& buffer, const Rect& rect, SCBBitmapConverterRotation rotation);
  static void appendVuvaGraphic(Bytes& buffer, const Rect& rect, SCBBitmapConverterRotation rotation);
  static void appendEscPos(Bytes& buffer, const Rect& rect, SCBBitmapConverterRotation rotation);
  static void appendVuvaDotImpact(Bytes& buffer, const Rect& rect, SCBBitmapConverterRotation rotation);
};

// Prints the page and leaves page mode.
class SCBEndPageMode {
 public:
  static void appendVuva(Bytes& buffer);
  static void appendVuvaGraphic(Bytes& buffer);
  static void appendEscPos(Bytes& buffer);
  static void appendVuvaDotImpact(Bytes& buffer);
};

class SCBPageModeVerticalAbsolutePosition {
 public:
  static void appendVuva(Bytes& buffer, std::int64_t position);
  static void appendVuvaGraphic(Bytes& buffer, std::int64_t position);
  static void appendEscPos(Bytes& buffer, std::int64_t position);
  static void appendVuvaDotImpact(Bytes& buffer, std::int64_t position);
};

class SCBPageModeRotation {
 public:
  static void appendVuva(Bytes& buffer, SCBBitmapConverterRotation rotation);
  static void appendVuvaGraphic(Bytes& buffer, SCBBitmapConverterRotation rotation);
  static void appendEscPos(Bytes& buffer, SCBBitmapConverterRotation rotation);
  static void appendVuvaDotImpact(Bytes& buffer, SCBBitmapConverterRotation rotation);
};

}  // namespace printer
