/*
 * Encodes page mode for two command families: the Vuva forms start with ESC GS P, the ESC/POS
 * forms use ESC, GS and FF commands. A page is begun with its direction and area, filled by
 * whatever is appended next, and closed by SCBEndPageMode; changes of vertical position and
 * rotation belong between the two. The methods only add bytes to the caller's buffer and nothing
 * here tracks whether a page is open, so the caller must keep that order.
 */
#include "printer/commands/page_mode_commands.h"

#include <array>
#include <cstdint>

#include "printer/commands/command_values.h"
#include "printer/commands/generic.h"

namespace printer {

namespace {

// Print direction by rotation: normal (left to right), right 90 (top to
// bottom), left 90 (bottom to top), 180 (right to left).
constexpr std::array<std::uint8_t, 4> kDirection = {0x30, 0x33, 0x31, 0x32};

// The rotation is the index into kDirection, so the table must stay in the order of the enum:
// rotation 1, right 90, gives 0x33.
std::uint8_t direction(SCBBitmapConverterRotation rotation) { return optionByte(kDirection, rotation); }

// Writes exactly eight bytes, the operands of both area commands, which carry no length field of
// their own. Each value goes low byte first, so a width of 576 becomes 40 02.
void appendArea(Bytes& buffer, const Rect& rect) {
  appendTwoBytes(buffer, saturatedDots(rect.x));
  appendTwoBytes(buffer, saturatedDots(rect.y));
  appendTwoBytes(buffer, saturatedDots(rect.width));
  appendTwoBytes(buffer, saturatedDots(rect.height));
}

}  // namespace

void SCBBeginPageMode::appendVuva(Bytes& buffer, const Rect& rect, SCBBitmapConverterRotation rotation) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x1D, 0x50, 0x30});
  SCBGeneric::appendBytes(buffer, {0x1B, 0x1D, 0x50, 0x32, direction(rotation)});
  // The area command comes last because its operands must follow these bytes directly; nothing may
  // be appended between this line and appendArea.
  SCBGeneric::appendBytes(buffer, {0x1B, 0x1D, 0x50, 0x33});
  appendArea(buffer, rect);
}

void SCBBeginPageMode::appendVuvaGraphic(Bytes& /*buffer*/, const Rect& /*rect*/,
                                         SCBBitmapConverterRotation /*rotation*/) {}

void SCBBeginPageMode::appendEscPos(Bytes& buffer, const Rect& rect, SCBBitmapConverterRotation rotation) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x4C});                      // ESC L
  SCBGeneric::appendBytes(buffer, {0x1B, 0x54, direction(rotation)});  // ESC T n
  SCBGeneric::appendBytes(buffer, {0x1B, 0x57});                      // ESC W x y dx dy
  appendArea(buffer, rect);
}

void SCBBeginPageMode::appendVuvaDotImpact(Bytes& /*buffer*/, const Rect& /*rect*/,
                                           SCBBitmapConverterRotation /*rotation*/) {}

void SCBEndPageMode::appendVuva(Bytes& buffer) { SCBGeneric::appendBytes(buffer, {0x1B, 0x1D, 0x50, 0x37}); }
void SCBEndPageMode::appendVuvaGraphic(Bytes& /*buffer*/) {}
void SCBEndPageMode::appendEscPos(Bytes& buffer) { SCBGeneric::appendByte(buffer, 0x0C); }  // FF
void SCBEndPageMode::appendVuvaDotImpact(Bytes& /*buffer*/) {}

void SCBPageModeVerticalAbsolutePosition::appendVuva(Bytes& buffer, std::int64_t position) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x1D, 0x50, 0x34});
  appendTwoBytes(buffer, saturatedDots(position));
}

void SCBPageModeVerticalAbsolutePosition::appendVuvaGraphic(Bytes& /*buffer*/, std::int64_t /*position*/) {}

void SCBPageModeVerticalAbsolutePosition::appendEscPos(Bytes& buffer, std::int64_t position) {
  SCBGeneric::appendBytes(buffer, {0x1D, 0x24});  // GS $ nL nH
  appendTwoBytes(buffer, saturatedDots(position));
}

void SCBPageModeVerticalAbsolutePosition::appendVuvaDotImpact(Bytes& /*buffer*/, std::int64_t /*position*/) {}

// Sends the same direction command as SCBBeginPageMode::appendVuva but no area, so the direction
// can change within a page without the area being sent again.
void SCBPageModeRotation::appendVuva(Bytes& buffer, SCBBitmapConverterRotation rotation) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x1D, 0x50, 0x32, direction(rotation)});
}

void SCBPageModeRotation::appendVuvaGraphic(Bytes& /*buffer*/, SCBBitmapConverterRotation /*rotation*/) {}

void SCBPageModeRotation::appendEscPos(Bytes& buffer, SCBBitmapConverterRotation rotation) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x54, direction(rotation)});
}

void SCBPageModeRotation::appendVuvaDotImpact(Bytes& /*buffer*/, SCBBitmapConverterRotation /*rotation*/) {}

}  // namespace printer
