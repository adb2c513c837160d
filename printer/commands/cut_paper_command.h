#pragma once
// Paper cut, with or without a feed first.

#include "printer/commands/types.h"

namespace printer {

class SCBCutPaper {
 public:
  static void appendVuva(Bytes& buffer, SCBCutPaperAction action);
  static void appendVuvaGraphic(Bytes& buffer, SCBCutPaperAction action);
  static void appendEscPos(Bytes& buffer, SCBCutPaperAction action);
  // Full and partial cut are the same command here.
  static void appendEscPosMobile(Bytes& buffer, SCBCutPaperAction action);
};

}  // namespace printer
