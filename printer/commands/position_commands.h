#pragma once
// Horizontal placement of what follows: absolute position and alignment.

#include <cstdint>

#include "printer/commands/types.h"

namespace printer {

// A position of 0 to 1024 dots from the start of the line.
class SCBAbsolutePosition {
 public:
  static void appendVuva(Bytes& buffer, std::int64_t position);
  static void appendVuvaGraphic(Bytes& buffer, std::int64_t position);  // nothing
  static void appendEscPos(Bytes& buffer, std::int64_t position);
};

class SCBAlignment {
 public:
  static void appendVuva(Bytes& buffer, SCBAlignmentPosition position);
  static void appendVuvaGraphic(Bytes& buffer, SCBAlignmentPosition position);  // nothing
  static void appendEscPos(Bytes& buffer, SCBAlignmentPosition position);
};

}  // namespace printer
