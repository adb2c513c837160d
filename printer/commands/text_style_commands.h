#pragma once
// The look of text: font, magnification, underline, emphasis and inverse.
// The VuvaGraphic printers print only raster images: their forms append
// nothing.

#include <cstdint>

#include "printer/commands/types.h"

namespace printer {

class SCBFontStyle {
 public:
  static void appendVuva(Bytes& buffer, SCBFontStyleType type);
  static void appendVuvaGraphic(Bytes& buffer, SCBFontStyleType type);  // nothing
  static void appendEscPos(Bytes& buffer, SCBFontStyleType type);
  static void appendEscPosMobile(Bytes& buffer, SCBFontStyleType type);  // nothing
  static void appendVuvaDotImpact(Bytes& buffer, SCBFontStyleType type);
};

// Character magnification: up to 6 x 6 (Vuva), 8 x 8 (ESC/POS), 2 x 2 (dot impact).
class SCBMultiple {
 public:
  static void appendVuva(Bytes& buffer, std::int64_t width, std::int64_t height);
  static void appendVuvaGraphic(Bytes& buffer, std::int64_t width, std::int64_t height);  // nothing
  static void appendEscPos(Bytes& buffer, std::int64_t width, std::int64_t height);
  static void appendVuvaDotImpact(Bytes& buffer, std::int64_t width, std::int64_t height);
};

class SCBUnderLine {
 public:
  static void appendVuva(Bytes& buffer, bool underLine);
  static void appendVuvaGraphic(Bytes& buffer, bool underLine);  // nothing
  static void appendEscPos(Bytes& buffer, bool underLine);
  static void appendEscPosMobile(Bytes& buffer, bool underLine);
};

class SCBEmphasis {
 public:
  static void appendVuva(Bytes& buffer, bool emphasis);
  static void appendVuvaGraphic(Bytes& buffer, bool emphasis);  // nothing
  static void appendEscPos(Bytes& buffer, bool emphasis);
};

// White on black.
class SCBInvert {
 public:
  static void appendVuva(Bytes& buffer, bool invert);
  static void appendVuvaGraphic(Bytes& buffer, bool invert);  // nothing
  static void appendEscPos(Bytes& buffer, bool invert);
};

}  // namespace printer
