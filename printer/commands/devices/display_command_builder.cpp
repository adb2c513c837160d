/*
 * Encodes customer display operations as escape sequences, appended in call order to one buffer
 * that the base class owns. The base gives the operations empty bodies, and DIR222BuilderImpl
 * overrides them with its own sequences, so callers can work through the base type. Once the
 * commands are collected, passThroughCommands wraps the whole buffer for the printer; a later call
 * includes the earlier commands again.
 */
#include "printer/commands/devices/display_command_builder.h"

#include "printer/commands/control_code.h"
#include "printer/commands/devices/display_bitmap_converter.h"
#include "printer/commands/generic.h"
#include "printer/commands/devices/pass_through.h"

namespace printer {

namespace {

// Wraps instead of clamping: 256 gives 00 and -1 gives FF.
std::uint8_t lowByte(std::int64_t value) { return static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) & 0xFF); }

constexpr std::uint8_t ESC = SCBControlCodeESC;

}  // namespace

Bytes ISDCBBuilder::passThroughCommands() const { return passThroughFrames(kPassThroughDisplay, commands_); }

void ISDCBBuilder::appendByte(std::uint8_t data) { SCBGeneric::appendByte(commands_, data); }

void ISDCBBuilder::appendData(const Bytes& otherData) { SCBGeneric::appendData(commands_, otherData); }

// A non-null pointer must have length readable bytes behind it, and they must not lie in this
// builder's own buffer, because a vector cannot insert a range of itself.
void ISDCBBuilder::appendBytes(const std::uint8_t* bytes, std::uint64_t length) {
  if (bytes == nullptr) return;
  commands_.insert(commands_.end(), bytes, bytes + length);
}

void ISDCBBuilder::appendBitmap(const platform::Image*, bool) {}
void ISDCBBuilder::appendInternational(std::int64_t) {}
void ISDCBBuilder::appendCodePage(std::int64_t) {}
void ISDCBBuilder::appendTurnOn(bool) {}
void ISDCBBuilder::appendSpecifiedPosition(std::int32_t, std::int32_t) {}
void ISDCBBuilder::appendCursorMode(std::int64_t) {}
void ISDCBBuilder::appendContrastMode(std::int64_t) {}
void ISDCBBuilder::appendUserDefinedCharacter(std::int32_t, std::int32_t, std::span<const std::uint8_t>) {}
void ISDCBBuilder::appendUserDefinedDbcsCharacter(std::int32_t, std::int32_t, std::span<const std::uint8_t>) {}

void DIR222BuilderImpl::appendBackSpace() { SCBGeneric::appendByte(commands(), 0x08); }

void DIR222BuilderImpl::appendHorizontalTab() { SCBGeneric::appendByte(commands(), 0x09); }

void DIR222BuilderImpl::appendLineFeed() { SCBGeneric::appendByte(commands(), SCBControlCodeLF); }

void DIR222BuilderImpl::appendCarriageReturn() { SCBGeneric::appendByte(commands(), 0x0D); }

void DIR222BuilderImpl::appendBitmap(const platform::Image* image, bool diffusion) {
  // The size is fixed here, so the image's own size does not affect the number of bytes sent.
  // Without an image the dots all read white and the data is 800 bytes of FF.
  const SDCBBitmapConverter converter(image, diffusion, kGraphicWidth, kGraphicHeight);
  Bytes& out = commands();
  // Two command bytes and 160 x 40 / 8 = 800 bytes of dots.
  out.reserve(out.size() + 2 + kGraphicWidth * kGraphicHeight / 8);
  SCBGeneric::appendBytes(out, {ESC, 0x20});
  for (std::int64_t x = 0; x < kGraphicWidth; ++x) {
    for (std::int64_t y0 = 0; y0 < kGraphicHeight; y0 += 8) {
      // Starts all white and clears a bit for each black dot: black in the top two rows alone
      // gives 3F.
      std::uint8_t dots = 0xFF;
      for (int k = 0; k < 8; ++k) {
        if (converter.isPixelBlack(x, y0 + k)) dots &= static_cast<std::uint8_t>(~(0x80u >> k));
      }
      out.push_back(dots);
    }
  }
}

void DIR222BuilderImpl::appendInternational(std::int64_t international) {
  SCBGeneric::appendBytes(commands(), {ESC, 0x52, lowByte(international)});
}

// Shares the command bytes 1B 52 with appendInternational; only the offset separates the two
// number ranges. Code page 2 is sent as 32 hexadecimal.
void DIR222BuilderImpl::appendCodePage(std::int64_t codePage) {
  // The display numbers its code pages from 30 hexadecimal on.
  const auto n = static_cast<std::uint8_t>((static_cast<std::uint64_t>(codePage) + 0x30) & 0xFF);
  SCBGeneric::appendBytes(commands(), {ESC, 0x52, n});
}

void DIR222BuilderImpl::appendDeleteToEndOfLine() { SCBGeneric::appendBytes(commands(), {ESC, 0x5B, 0x30, 0x4B}); }

void DIR222BuilderImpl::appendClearScreen() { SCBGeneric::appendBytes(commands(), {ESC, 0x5B, 0x32, 0x4A}); }

void DIR222BuilderImpl::appendHomePosition() { SCBGeneric::appendBytes(commands(), {ESC, 0x5B, 0x48, 0x27}); }

void DIR222BuilderImpl::appendTurnOn(bool turnOn) {
  SCBGeneric::appendBytes(commands(), {ESC, 0x5B, static_cast<std::uint8_t>(turnOn ? 0x01 : 0x00), 0x50});
}

// Row goes before column, both as raw bytes rather than decimal digits: x = 5, y = 2 gives 1B 5B
// 02 3B 05 48. A value out of range goes back to 1, not to the nearest edge, so x = 21 lands in
// column 1.
void DIR222BuilderImpl::appendSpecifiedPosition(std::int32_t x, std::int32_t y) {
  const auto row = static_cast<std::uint8_t>(y >= 1 && y <= kRows ? y : 1);
  const auto column = static_cast<std::uint8_t>(x >= 1 && x <= kColumns ? x : 1);
  SCBGeneric::appendBytes(commands(), {ESC, 0x5B, row, 0x3B, column, 0x48});
}

void DIR222BuilderImpl::appendCursorMode(std::int64_t cursorMode) {
  // Modes other than 1 and 2 are sent as 0.
  const auto m = static_cast<std::uint8_t>(cursorMode == 1 || cursorMode == 2 ? cursorMode : 0);
  SCBGeneric::appendBytes(commands(), {ESC, 0x5C, 0x3F, 0x4C, 0x43, m});
}

// Unlike the cursor mode, the value is not checked, only cut to its low byte, so 256 is sent as
// 00.
void DIR222BuilderImpl::appendContrastMode(std::int64_t contrastMode) {
  SCBGeneric::appendBytes(commands(), {ESC, 0x5C, 0x3F, 0x4C, 0x44, lowByte(contrastMode), 0x03});
}

void DIR222BuilderImpl::appendUserDefinedCharacter(std::int32_t n, std::int32_t code,
                                                   std::span<const std::uint8_t> font) {
  // Tested before anything is written, so a short pattern cannot leave a command without its data
  // in the buffer.
  if (code != 0 && font.size() < kCharacterPatternSize) return;
  Bytes& out = commands();
  SCBGeneric::appendBytes(out, {ESC, 0x5C, 0x3F, 0x4C, 0x57, 0x01, 0x3B, lowByte(n), 0x3B, lowByte(code), 0x3B});
  // Exactly 16 bytes follow, even from a longer pattern, and none for code 0.
  if (code != 0) out.insert(out.end(), font.begin(), font.begin() + kCharacterPatternSize);
}

void DIR222BuilderImpl::appendUserDefinedDbcsCharacter(std::int32_t n, std::int32_t code,
                                                       std::span<const std::uint8_t> font) {
  if (code != 0 && font.size() < kDbcsCharacterPatternSize) return;
  Bytes& out = commands();
  // The character code goes high byte first, unlike the little-endian lengths of the pass-through
  // frame: 8140 hexadecimal is sent as 81 40.
  SCBGeneric::appendBytes(out, {ESC, 0x5C, 0x3F, 0x4C, 0x57, 0x02, 0x3B, lowByte(n), 0x3B, lowByte(code / 256),
                                lowByte(code), 0x3B});
  if (code != 0) out.insert(out.end(), font.begin(), font.begin() + kDbcsCharacterPatternSize);
}

}  // namespace printer
