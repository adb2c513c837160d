/*
 * Appends the command for a black-mark sensor mode to the caller's buffer, through one static
 * method for each printer emulation; three of them add nothing.
 */
#pragma once
// The black-mark sensor mode.

#include "printer/commands/types.h"

namespace printer {

class SCBBlackMark {
 public:
  static void appendVuva(Bytes& buffer, SCBBlackMarkType type);
  static void appendVuvaPRNT(Bytes& buffer, SCBBlackMarkType type);  // nothing
  static void appendVuvaGraphic(Bytes& buffer, SCBBlackMarkType type);  // nothing
  static void appendEscPos(Bytes& buffer, SCBBlackMarkType type);
  static void appendEscPosMobile(Bytes& buffer, SCBBlackMarkType type);  // nothing
};

}  // namespace printer
