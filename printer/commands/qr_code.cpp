/*
 * Encodes a QR code as commands for the printer to draw or, in the VuvaGraphic form, as an image
 * enlarged by the cell size and sent as raster. Small helpers turn model, level and cell into
 * command bytes; model and level codes differ by form, so each caller passes its own. The
 * printer-drawn forms test the data length first, then append settings, length and data, and last
 * a print command or a line feed.
 */
#include "printer/commands/qr_code.h"

#include <algorithm>

#include "platform/symbol_generator.h"
#include "printer/commands/raster/bitmap.h"
#include "printer/commands/control_code.h"

namespace printer {

namespace {

constexpr std::size_t kMaxLength16 = 0xFFFF;

std::uint8_t cellOf(std::int64_t cell) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(cell, 2, 8)); }

// The caller gives both codes because the forms number the models differently: 01 and 02 for Vuva,
// 31 and 32 for ESC/POS. The switch has no default, so a value outside the enum falls through to
// 00.
std::uint8_t modelByte(SCBQrCodeModel model, std::uint8_t no1, std::uint8_t no2) {
  switch (model) {
    case SCBQrCodeModel::No1:
      return no1;
    case SCBQrCodeModel::No2:
      return no2;
  }
  return 0x00;
}

// The level byte from a table for L, M, Q and H; 00 for any other number.
std::uint8_t levelByte(SCBQrCodeLevel level, const std::uint8_t (&table)[4]) {
  // The level is the index, so each table must list L, M, Q and H in that order. In the Vuva table
  // 00 is also the byte of L, so an unknown level is sent as L there; the other two tables hold no
  // 00.
  const auto n = toUnderlying(level);
  return n < 4 ? table[n] : 0x00;
}

void appendLE16(Bytes& buffer, std::size_t value) {
  buffer.push_back(static_cast<std::uint8_t>(value & 0xFF));
  buffer.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

}  // namespace

void SCBQrCode::appendVuva(Bytes& buffer, const Bytes& otherData, SCBQrCodeModel model, SCBQrCodeLevel level,
                           std::int64_t cell) {
  if (otherData.size() > kMaxLength16) return;
  buffer.insert(buffer.end(), {SCBControlCodeESC, SCBControlCodeGS, 0x79, 0x53, 0x30, modelByte(model, 0x01, 0x02)});
  buffer.insert(buffer.end(),
                {SCBControlCodeESC, SCBControlCodeGS, 0x79, 0x53, 0x31, levelByte(level, {0x00, 0x01, 0x02, 0x03})});
  buffer.insert(buffer.end(), {SCBControlCodeESC, SCBControlCodeGS, 0x79, 0x53, 0x32, cellOf(cell)});
  buffer.insert(buffer.end(), {SCBControlCodeESC, SCBControlCodeGS, 0x79, 0x44, 0x31, 0x00});
  appendLE16(buffer, otherData.size());
  buffer.insert(buffer.end(), otherData.begin(), otherData.end());
  buffer.insert(buffer.end(), {SCBControlCodeESC, SCBControlCodeGS, 0x79, 0x50});
}

void SCBQrCode::appendVuvaGraphic(Bytes& buffer, const Bytes& otherData, SCBQrCodeModel /*model*/, SCBQrCodeLevel level,
                                  std::int64_t cell, std::int64_t position) {
  static constexpr platform::QrCorrectionLevel kLevels[4] = {
      platform::QrCorrectionLevel::L, platform::QrCorrectionLevel::M, platform::QrCorrectionLevel::Q,
      platform::QrCorrectionLevel::H};
  const auto n = toUnderlying(level);
  const platform::Image symbol =
      platform::generateQrCode(otherData, n < 4 ? kLevels[n] : platform::QrCorrectionLevel::M);
  const std::int64_t c = cellOf(cell);
  // Each image pixel becomes a square of c x c dots: an image 29 pixels wide at cell 4 prints 116
  // dots wide.
  SCBBitmap::appendVuvaGraphicSymbol(buffer, symbol, c * symbol.pixelWidth(), c * symbol.pixelHeight(), position);
}

void SCBQrCode::appendEscPos(Bytes& buffer, const Bytes& otherData, SCBQrCodeModel model, SCBQrCodeLevel level,
                             std::int64_t cell) {
  // The bytes 31 50 30 ahead of the data count towards the length, which leaves room for 65532
  // data bytes; 20 data bytes send the length 17 00.
  if (otherData.size() + 3 > kMaxLength16) return;
  // The length is 04 here because the model is followed by a second operand, 00; the level and
  // cell commands take one operand and send 03.
  buffer.insert(buffer.end(),
                {SCBControlCodeGS, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, modelByte(model, 0x31, 0x32), 0x00});
  buffer.insert(buffer.end(),
                {SCBControlCodeGS, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, levelByte(level, {0x30, 0x31, 0x32, 0x33})});
  buffer.insert(buffer.end(), {SCBControlCodeGS, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, cellOf(cell)});
  buffer.insert(buffer.end(), {SCBControlCodeGS, 0x28, 0x6B});
  appendLE16(buffer, otherData.size() + 3);
  buffer.insert(buffer.end(), {0x31, 0x50, 0x30});
  buffer.insert(buffer.end(), otherData.begin(), otherData.end());
  buffer.insert(buffer.end(), {SCBControlCodeGS, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
}

void SCBQrCode::appendEscPosMobile(Bytes& buffer, const Bytes& otherData, SCBQrCodeModel /*model*/,
                                   SCBQrCodeLevel level, std::int64_t cell) {
  if (otherData.size() > kMaxLength16) return;
  buffer.insert(buffer.end(), {SCBControlCodeGS, 0x5A, 0x02});
  // This form takes the level as its ASCII letter, so level Q is sent as 51.
  buffer.insert(buffer.end(),
                {SCBControlCodeESC, 0x5A, 0x00, levelByte(level, {0x4C, 0x4D, 0x51, 0x48}), cellOf(cell)});
  appendLE16(buffer, otherData.size());
  buffer.insert(buffer.end(), otherData.begin(), otherData.end());
  buffer.push_back(SCBControlCodeLF);
}

void SCBQrCode::appendVuvaDotImpact(Bytes&, const Bytes&, SCBQrCodeModel, SCBQrCodeLevel, std::int64_t) {}

}  // namespace printer
