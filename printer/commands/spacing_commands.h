#pragma once
// Line spacing and the space between characters.

#include <cstdint>

#include "printer/commands/types.h"

namespace printer {

// Vuva printers know two line spacings: up to 24 dots gives the narrow one,
// 25 or more the wide one.
class SCBLineSpace {
 public:
  static void appendVuva(Bytes& buffer, std::int64_t lineSpace);
  static void appendVuvaGraphic(Bytes& buffer, std::int64_t lineSpace);  // nothing
  static void appendEscPos(Bytes& buffer, std::int64_t lineSpace);
  static void appendEscPosMobile(Bytes& buffer, std::int64_t lineSpace);
  static void appendVuvaDotImpact(Bytes& buffer, std::int64_t lineSpace);
};

// Space to the right of each character, 0 to 7 dots.
class SCBCharacterSpace {
 public:
  static void appendVuva(Bytes& buffer, std::int64_t space);
  static void appendVuvaGraphic(Bytes& buffer, std::int64_t space);  // nothing
  static void appendEscPos(Bytes& buffer, std::int64_t space);
  static void appendVuvaDotImpact(Bytes& buffer, std::int64_t space);
};

}  // namespace printer
