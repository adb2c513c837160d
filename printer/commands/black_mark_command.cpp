#include "printer/commands/black_mark_command.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "printer/commands/generic.h"

namespace printer {

namespace {

// ESC RS m n: sensor off, on, on with detection. Any other type turns it off.
constexpr std::array<std::uint8_t, 3> kMode = {0x30, 0x31, 0x32};

void appendMode(Bytes& buffer, SCBBlackMarkType type) {
  const auto number = toUnderlying(type);
  const std::uint8_t n = number >= 0 && number < 3 ? kMode[static_cast<std::size_t>(number)] : kMode[0];
  SCBGeneric::appendBytes(buffer, {0x1B, 0x1E, 0x6D, n});
}

}  // namespace

void SCBBlackMark::appendVuva(Bytes& buffer, SCBBlackMarkType type) { appendMode(buffer, type); }
void SCBBlackMark::appendVuvaPRNT(Bytes& /*buffer*/, SCBBlackMarkType /*type*/) {}
void SCBBlackMark::appendVuvaGraphic(Bytes& /*buffer*/, SCBBlackMarkType /*type*/) {}
void SCBBlackMark::appendEscPos(Bytes& buffer, SCBBlackMarkType type) { appendMode(buffer, type); }
void SCBBlackMark::appendEscPosMobile(Bytes& /*buffer*/, SCBBlackMarkType /*type*/) {}

}  // namespace printer
