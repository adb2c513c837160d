#pragma once
// The printer's character table: code page and international character set.
// Each printer family numbers its tables its own way; an option without a
// table in that family selects 00.

#include "printer/commands/types.h"

namespace printer {

class SCBCodePage {
 public:
  static void appendVuva(Bytes& buffer, SCBCodePageType type);
  static void appendVuvaGraphic(Bytes& buffer, SCBCodePageType type);  // nothing
  static void appendEscPos(Bytes& buffer, SCBCodePageType type);
  static void appendEscPosMobile(Bytes& buffer, SCBCodePageType type);
  static void appendVuvaDotImpact(Bytes& buffer, SCBCodePageType type);
};

// The dot-impact builder uses the Vuva form.
class SCBInternational {
 public:
  static void appendVuva(Bytes& buffer, SCBInternationalType type);
  static void appendVuvaGraphic(Bytes& buffer, SCBInternationalType type);  // nothing
  static void appendEscPos(Bytes& buffer, SCBInternationalType type);
  static void appendEscPosMobile(Bytes& buffer, SCBInternationalType type);
};

}  // namespace printer
