/*
 * Writes single position and alignment commands to the caller's buffer, each a fixed prefix
 * followed by a clamped two-byte distance or a one-byte option. Nothing is remembered between
 * calls.
 */
#include "printer/commands/position_commands.h"

#include <array>
#include <cstdint>

#include "printer/commands/command_values.h"
#include "printer/commands/generic.h"

namespace printer {

namespace {

// By alignment: left, center, right.
constexpr std::array<std::uint8_t, 3> kAlignment = {0x30, 0x31, 0x32};

}  // namespace

void SCBAbsolutePosition::appendVuva(Bytes& buffer, std::int64_t position) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x1D, 0x41});
  appendTwoBytes(buffer, clampValue(position, 0, 1024));
}

void SCBAbsolutePosition::appendVuvaGraphic(Bytes& /*buffer*/, std::int64_t /*position*/) {}

void SCBAbsolutePosition::appendEscPos(Bytes& buffer, std::int64_t position) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x24});  // ESC $ nL nH
  // The low byte goes first: 300 is sent as 2C 01, -5 as 00 00, and 2000 is held at 1024 and sent
  // as 00 04.
  appendTwoBytes(buffer, clampValue(position, 0, 1024));
}

void SCBAlignment::appendVuva(Bytes& buffer, SCBAlignmentPosition position) {
  // The position is the index into kAlignment, so the table must keep the order of the enum.
  SCBGeneric::appendBytes(buffer, {0x1B, 0x1D, 0x61, optionByte(kAlignment, position)});
}

void SCBAlignment::appendVuvaGraphic(Bytes& /*buffer*/, SCBAlignmentPosition /*position*/) {}

void SCBAlignment::appendEscPos(Bytes& buffer, SCBAlignmentPosition position) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x61, optionByte(kAlignment, position)});  // ESC a n
}

}  // namespace printer
