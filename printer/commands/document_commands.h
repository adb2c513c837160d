#pragma once
// Printer initialization and the frame around a document.

#include "printer/commands/types.h"

namespace printer {

// Resets the printer to its power-on state. The type is not used.
class SCBInitialization {
 public:
  static void appendVuva(Bytes& buffer, SCBInitializationType type);
  static void appendVuvaGraphic(Bytes& buffer, SCBInitializationType type);  // nothing
  static void appendEscPos(Bytes& buffer, SCBInitializationType type);
  static void appendEscPosMobile(Bytes& buffer, SCBInitializationType type);
};

class SCBBeginDocument {
 public:
  static void appendVuva(Bytes& buffer);
  static void appendVuvaGraphic(Bytes& buffer);
  static void appendEscPos(Bytes& buffer);
  static void appendEscPosMobile(Bytes& buffer);
};

// Only the raster language closes a document; the ESC/POS mobile builder
// uses the EscPos form.
class SCBEndDocument {
 public:
  static void appendVuva(Bytes& buffer);  // nothing
  static void appendVuvaGraphic(Bytes& buffer);
  static void appendEscPos(Bytes& buffer);  // nothing
};

}  // namespace printer
