/*
 * Appends paper-feed commands to the caller's buffer, keeping no state between calls. A count has
 * to fit one command, so a larger feed is shortened, not split: 300 dots go out as 255.
 */
#include "printer/commands/feed_commands.h"

#include <cstdint>

#include "printer/commands/command_values.h"
#include "printer/commands/generic.h"

namespace printer {

void SCBLineFeed::appendVuva(Bytes& buffer) { SCBGeneric::appendByte(buffer, 0x0A); }
void SCBLineFeed::appendVuvaGraphic(Bytes& /*buffer*/) {}
void SCBLineFeed::appendEscPos(Bytes& buffer) { SCBGeneric::appendByte(buffer, 0x0A); }

void SCBLineFeed::appendVuva(Bytes& buffer, std::int64_t line) {
  const std::uint8_t n = clampByte(line, 0, 127);
  // Negative counts clamp to 0, so they are dropped here too.
  if (n == 0) return;
  SCBGeneric::appendBytes(buffer, {0x1B, 0x61, n});
}

void SCBLineFeed::appendVuvaGraphic(Bytes& /*buffer*/, std::int64_t /*line*/) {}

void SCBLineFeed::appendEscPos(Bytes& buffer, std::int64_t line) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x64, clampByte(line, 0, 255)});  // ESC d n
}

void SCBUnitFeed::appendVuva(Bytes& buffer, std::int64_t unit) {
  const std::uint8_t n = clampByte(unit, 0, 255);
  if (n == 0) return;
  SCBGeneric::appendBytes(buffer, {0x1B, 0x49, n});
}

void SCBUnitFeed::appendVuvaGraphic(Bytes& buffer, std::int64_t unit) {
  // ESC * r Y n NUL, n in decimal digits without leading zeros.
  const int n = clampByte(unit, 0, 255);
  // Without this return, 0 would still reach the units line and go out as the digit 0.
  if (n == 0) return;
  SCBGeneric::appendBytes(buffer, {0x1B, 0x2A, 0x72, 0x59});
  if (n >= 100) SCBGeneric::appendByte(buffer, static_cast<std::uint8_t>('0' + n / 100));
  // Tests the whole number, not the tens digit, so 205 keeps its inner zero while 7 sends one
  // digit.
  if (n >= 10) SCBGeneric::appendByte(buffer, static_cast<std::uint8_t>('0' + n / 10 % 10));
  SCBGeneric::appendByte(buffer, static_cast<std::uint8_t>('0' + n % 10));
  // Ends a number that may be one to three digits long.
  SCBGeneric::appendByte(buffer, 0x00);
}

void SCBUnitFeed::appendEscPos(Bytes& buffer, std::int64_t unit) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x4A, clampByte(unit, 0, 255)});  // ESC J n
}

// Same bytes as appendEscPos, zero included.
void SCBUnitFeed::appendEscPosMobile(Bytes& buffer, std::int64_t unit) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x4A, clampByte(unit, 0, 255)});
}

}  // namespace printer
