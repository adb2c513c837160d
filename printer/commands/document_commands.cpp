#include "printer/commands/document_commands.h"

#include "printer/commands/generic.h"

namespace printer {

void SCBInitialization::appendVuva(Bytes& buffer, SCBInitializationType /*type*/) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x40});  // ESC @
}

void SCBInitialization::appendVuvaGraphic(Bytes& /*buffer*/, SCBInitializationType /*type*/) {}

void SCBInitialization::appendEscPos(Bytes& buffer, SCBInitializationType /*type*/) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x40});        // ESC @
  SCBGeneric::appendBytes(buffer, {0x1C, 0x43, 0x31});  // FS C 1: Shift JIS
}

void SCBInitialization::appendEscPosMobile(Bytes& buffer, SCBInitializationType /*type*/) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x40});
}

void SCBBeginDocument::appendVuva(Bytes& buffer) { SCBGeneric::appendBytes(buffer, {0x1B, 0x40}); }

void SCBBeginDocument::appendVuvaGraphic(Bytes& buffer) {
  // ESC * r A enters raster mode; the two settings after it fix the page.
  SCBGeneric::appendBytes(buffer, {0x1B, 0x2A, 0x72, 0x41, 0x1B, 0x2A, 0x72, 0x50, 0x30, 0x00, 0x1B, 0x2A,
                                   0x72, 0x45, 0x31, 0x00});
}

void SCBBeginDocument::appendEscPos(Bytes& buffer) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x40});              // ESC @
  SCBGeneric::appendBytes(buffer, {0x1D, 0x50, 0xB4, 0xB4});  // GS P 180 180: motion units
  SCBGeneric::appendBytes(buffer, {0x1C, 0x43, 0x31});        // FS C 1
}

void SCBBeginDocument::appendEscPosMobile(Bytes& buffer) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x40});
  SCBGeneric::appendBytes(buffer, {0x1C, 0x43, 0x31});
}

void SCBEndDocument::appendVuva(Bytes& /*buffer*/) {}

void SCBEndDocument::appendVuvaGraphic(Bytes& buffer) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x2A, 0x72, 0x42});  // ESC * r B leaves raster mode
}

void SCBEndDocument::appendEscPos(Bytes& /*buffer*/) {}

}  // namespace printer
