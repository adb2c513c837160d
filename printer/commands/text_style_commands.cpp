/*
 * Writes the commands for font, magnification, underline, emphasis and inverse in each printer
 * family's own byte form. Every call appends complete commands to the caller's buffer and
 * remembers nothing, so switching a style off takes another call. Sizes are clamped to the
 * family's range, while font types are looked up in small tables.
 */
#include "printer/commands/text_style_commands.h"

#include <array>
#include <cstdint>

#include "printer/commands/command_values.h"
#include "printer/commands/generic.h"

namespace printer {

namespace {

// By font type: A, B.
constexpr std::array<std::uint8_t, 2> kFont = {0x00, 0x01};
// These are command bytes sent straight after ESC, not parameters like the values of kFont.
constexpr std::array<std::uint8_t, 2> kDotImpactFont = {0x4D, 0x50};

}  // namespace

void SCBFontStyle::appendVuva(Bytes& buffer, SCBFontStyleType type) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x1E, 0x46, optionByte(kFont, type)});
}

void SCBFontStyle::appendVuvaGraphic(Bytes& /*buffer*/, SCBFontStyleType /*type*/) {}

void SCBFontStyle::appendEscPos(Bytes& buffer, SCBFontStyleType type) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x4D, optionByte(kFont, type)});  // ESC M n
}

void SCBFontStyle::appendEscPosMobile(Bytes& /*buffer*/, SCBFontStyleType /*type*/) {}

void SCBFontStyle::appendVuvaDotImpact(Bytes& buffer, SCBFontStyleType type) {
  SCBGeneric::appendBytes(buffer, {0x1B, optionByte(kDotImpactFont, type)});
}

void SCBMultiple::appendVuva(Bytes& buffer, std::int64_t width, std::int64_t height) {
  const std::uint8_t w = clampByte(width, 1, 6);
  const std::uint8_t h = clampByte(height, 1, 6);
  // Magnification is sent counting from zero: 3 goes out as 2, a request of 0 or less as 0, and
  // one above 6 as 5.
  SCBGeneric::appendBytes(buffer, {0x1B, 0x57, static_cast<std::uint8_t>(w - 1)});
  SCBGeneric::appendBytes(buffer, {0x1B, 0x68, static_cast<std::uint8_t>(h - 1)});
}

void SCBMultiple::appendVuvaGraphic(Bytes& /*buffer*/, std::int64_t /*width*/, std::int64_t /*height*/) {}

void SCBMultiple::appendEscPos(Bytes& buffer, std::int64_t width, std::int64_t height) {
  const int w = clampByte(width, 1, 8);
  const int h = clampByte(height, 1, 8);
  // Width takes the high four bits and height the low four, each less one: 2 wide by 3 high gives
  // 16 + 2 = 0x12, and the 8 x 8 limit gives 0x77.
  SCBGeneric::appendBytes(buffer, {0x1D, 0x21, static_cast<std::uint8_t>(16 * (w - 1) + (h - 1))});  // GS ! n
}

void SCBMultiple::appendVuvaDotImpact(Bytes& buffer, std::int64_t width, std::int64_t height) {
  const std::uint8_t w = clampByte(width, 1, 2);
  const std::uint8_t h = clampByte(height, 1, 2);
  SCBGeneric::appendBytes(buffer, {0x1B, 0x57, static_cast<std::uint8_t>(w - 1)});
  SCBGeneric::appendBytes(buffer, {0x1B, 0x68, static_cast<std::uint8_t>(h - 1)});
  // The third command follows the height alone: 1 at normal height, 0 at double height, whatever
  // the width.
  SCBGeneric::appendBytes(buffer, {0x1B, 0x78, static_cast<std::uint8_t>(h == 1 ? 0x01 : 0x00)});
}

void SCBUnderLine::appendVuva(Bytes& buffer, bool underLine) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x2D, static_cast<std::uint8_t>(underLine ? 0x31 : 0x30)});
}

void SCBUnderLine::appendVuvaGraphic(Bytes& /*buffer*/, bool /*underLine*/) {}

void SCBUnderLine::appendEscPos(Bytes& buffer, bool underLine) {
  // ESC - n for the one-byte characters, FS - n for the two-byte ones; 2 dots thick.
  const std::uint8_t n = underLine ? 0x32 : 0x30;
  SCBGeneric::appendBytes(buffer, {0x1B, 0x2D, n});
  SCBGeneric::appendBytes(buffer, {0x1C, 0x2D, n});
}

void SCBUnderLine::appendEscPosMobile(Bytes& buffer, bool underLine) {
  // Uses the same values as the EscPos form but sends no FS - command for two-byte characters.
  SCBGeneric::appendBytes(buffer, {0x1B, 0x2D, static_cast<std::uint8_t>(underLine ? 0x32 : 0x30)});
}

void SCBEmphasis::appendVuva(Bytes& buffer, bool emphasis) {
  // On and off are two separate commands without a parameter, ESC E and ESC F. The EscPos form
  // instead sends ESC E both times with a value after it, so the two forms are not
  // interchangeable.
  SCBGeneric::appendBytes(buffer, {0x1B, static_cast<std::uint8_t>(emphasis ? 0x45 : 0x46)});
}

void SCBEmphasis::appendVuvaGraphic(Bytes& /*buffer*/, bool /*emphasis*/) {}

void SCBEmphasis::appendEscPos(Bytes& buffer, bool emphasis) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x45, static_cast<std::uint8_t>(emphasis ? 0x01 : 0x00)});  // ESC E n
}

void SCBInvert::appendVuva(Bytes& buffer, bool invert) {
  // As with emphasis, the command byte itself carries the state: 0x34 for on, 0x35 for off, with
  // no parameter following.
  SCBGeneric::appendBytes(buffer, {0x1B, static_cast<std::uint8_t>(invert ? 0x34 : 0x35)});
}

void SCBInvert::appendVuvaGraphic(Bytes& /*buffer*/, bool /*invert*/) {}

void SCBInvert::appendEscPos(Bytes& buffer, bool invert) {
  SCBGeneric::appendBytes(buffer, {0x1D, 0x42, static_cast<std::uint8_t>(invert ? 0x01 : 0x00)});  // GS B n
}

}  // namespace printer
