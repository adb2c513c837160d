/*
 * Turns a requested line spacing or character gap into the escape sequences of each printer family
 * and appends them to the caller's buffer. The functions share no state. Apart from the two-way
 * choice for Vuva line spacing, a request outside a command's range is clamped, not refused.
 */
#include "printer/commands/spacing_commands.h"

#include <cstdint>

#include "printer/commands/command_values.h"
#include "printer/commands/generic.h"

namespace printer {

void SCBLineSpace::appendVuva(Bytes& buffer, std::int64_t lineSpace) {
  // Nothing is clamped here: zero and negative requests fall under the threshold and send 0x30
  // too.
  SCBGeneric::appendBytes(buffer, {0x1B, 0x7A, static_cast<std::uint8_t>(lineSpace <= 24 ? 0x30 : 0x31)});
}

void SCBLineSpace::appendVuvaGraphic(Bytes& /*buffer*/, std::int64_t /*lineSpace*/) {}

void SCBLineSpace::appendEscPos(Bytes& buffer, std::int64_t lineSpace) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x33, clampByte(lineSpace, 0, 127)});  // ESC 3 n
}

void SCBLineSpace::appendEscPosMobile(Bytes& buffer, std::int64_t lineSpace) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x33, clampByte(lineSpace, 0, 127)});
}

void SCBLineSpace::appendVuvaDotImpact(Bytes& buffer, std::int64_t lineSpace) {
  // This form uses the whole byte, so 200 goes out as 200, where the ESC 3 forms stop at 127.
  SCBGeneric::appendBytes(buffer, {0x1B, 0x79, clampByte(lineSpace, 0, 255)});
}

void SCBCharacterSpace::appendVuva(Bytes& buffer, std::int64_t space) {
  const std::uint8_t k = clampByte(space, 0, 7);
  SCBGeneric::appendBytes(buffer, {0x1B, 0x20, k});
  // Space 3 sends 3, then 0 and 6, then 0 and 3.
  SCBGeneric::appendBytes(buffer, {0x1B, 0x73, 0x00, static_cast<std::uint8_t>(2 * k)});
  SCBGeneric::appendBytes(buffer, {0x1B, 0x74, 0x00, k});
}

void SCBCharacterSpace::appendVuvaGraphic(Bytes& /*buffer*/, std::int64_t /*space*/) {}

void SCBCharacterSpace::appendEscPos(Bytes& buffer, std::int64_t space) {
  // ESC SP n, then FS S n1 n2 for the two-byte characters.
  const std::uint8_t k = clampByte(space, 0, 7);
  SCBGeneric::appendBytes(buffer, {0x1B, 0x20, k});
  SCBGeneric::appendBytes(buffer, {0x1C, 0x53, 0x00, static_cast<std::uint8_t>(2 * k)});
}

void SCBCharacterSpace::appendVuvaDotImpact(Bytes& buffer, std::int64_t space) {
  const std::uint8_t k = clampByte(space, 0, 7);
  SCBGeneric::appendBytes(buffer, {0x1B, 0x20, k});
  // The fixed additions remain at zero: space 0 sends 4 and 2, space 7 sends 18 and 9.
  SCBGeneric::appendBytes(buffer, {0x1B, 0x73, 0x00, static_cast<std::uint8_t>(2 * k + 4)});
  SCBGeneric::appendBytes(buffer, {0x1B, 0x74, 0x00, static_cast<std::uint8_t>(k + 2)});
}

}  // namespace printer
