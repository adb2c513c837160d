/*
 * Encodes a PDF417 symbol either as parameters and data for the printer to draw, or as an image
 * scaled here and sent as raster rows. The Vuva, ESC/POS and VuvaGraphic forms pass their numbers
 * through shapeOf; the mobile form clamps its own, because its ranges differ. The printer-drawn
 * forms check the data length before touching the buffer, then send settings, length and data, and
 * finish with a print command or a line feed. No state is kept between calls.
 */
#include "printer/commands/pdf417.h"

#include <algorithm>

#include "platform/symbol_generator.h"
#include "printer/commands/raster/bitmap.h"
#include "printer/commands/control_code.h"

namespace printer {

namespace {

constexpr std::size_t kMaxLength16 = 0xFFFF;

// The rows, columns, module width and aspect after the clamps of the
// Vuva, ESC/POS and VuvaGraphic forms.
struct Shape {
  std::uint8_t rows;
  std::uint8_t columns;
  std::uint8_t module;
  std::uint8_t aspect;
};

Shape shapeOf(std::int64_t line, std::int64_t column, std::int64_t module, std::int64_t aspect) {
  Shape shape{};
  shape.rows = static_cast<std::uint8_t>(line < 3 ? 0 : std::min<std::int64_t>(line, 90));
  shape.columns = static_cast<std::uint8_t>(std::clamp<std::int64_t>(column, 0, 30));
  if (shape.rows == 0 && shape.columns == 0) shape.columns = 1;
  shape.module = static_cast<std::uint8_t>(std::clamp<std::int64_t>(module, 2, 8));
  shape.aspect = static_cast<std::uint8_t>(std::clamp<std::int64_t>(aspect, 2, 8));
  return shape;
}

bool inTable(SCBPdf417Level level) { return toUnderlying(level) <= 8; }

// 00 is also the byte of level 0, so a level out of range cannot be told from level 0 here; the
// ESC/POS form sends digits and keeps the two apart.
std::uint8_t levelByte(SCBPdf417Level level) {
  return inTable(level) ? static_cast<std::uint8_t>(toUnderlying(level)) : 0x00;
}

void appendLE16(Bytes& buffer, std::size_t value) {
  buffer.push_back(static_cast<std::uint8_t>(value & 0xFF));
  buffer.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

}  // namespace

void SCBPdf417::appendVuva(Bytes& buffer, const Bytes& otherData, std::int64_t line, std::int64_t column,
                           SCBPdf417Level level, std::int64_t module, std::int64_t aspect) {
  // Tested before the first insert, so oversized data leaves the buffer as it was rather than with
  // settings and no symbol.
  if (otherData.size() > kMaxLength16) return;
  const Shape shape = shapeOf(line, column, module, aspect);
  buffer.insert(buffer.end(), {SCBControlCodeESC, SCBControlCodeGS, 0x78, 0x53, 0x30, 0x01, shape.rows, shape.columns});
  buffer.insert(buffer.end(), {SCBControlCodeESC, SCBControlCodeGS, 0x78, 0x53, 0x31, levelByte(level)});
  buffer.insert(buffer.end(), {SCBControlCodeESC, SCBControlCodeGS, 0x78, 0x53, 0x32, shape.module});
  buffer.insert(buffer.end(), {SCBControlCodeESC, SCBControlCodeGS, 0x78, 0x53, 0x33, shape.aspect});
  buffer.insert(buffer.end(), {SCBControlCodeESC, SCBControlCodeGS, 0x78, 0x44});
  appendLE16(buffer, otherData.size());
  buffer.insert(buffer.end(), otherData.begin(), otherData.end());
  buffer.insert(buffer.end(), {SCBControlCodeESC, SCBControlCodeGS, 0x78, 0x50});
}

void SCBPdf417::appendVuvaGraphic(Bytes& buffer, const Bytes& otherData, std::int64_t line, std::int64_t column,
                                  SCBPdf417Level level, std::int64_t module, std::int64_t aspect,
                                  std::int64_t position) {
  const Shape shape = shapeOf(line, column, module, aspect);
  // No length test is needed in this form: when the generator returns an empty image,
  // appendVuvaGraphicSymbol returns without adding a byte.
  const platform::Image symbol = platform::generatePdf417(
      otherData, shape.rows, shape.columns,
      inTable(level) ? static_cast<int>(toUnderlying(level)) : platform::kPdf417AutomaticLevel);
  // One pixel per module across and three per row down become module dots
  // across and module x aspect dots per row.
  const std::int64_t width = std::int64_t{shape.module} * symbol.pixelWidth();
  // With module 2, aspect 3 and an image 30 pixels high, which is ten symbol rows, this gives 3 x
  // 2 x 30 / 3 = 60 dots, six per row.
  const auto height =
      static_cast<std::int32_t>(double(shape.aspect) * double(shape.module) * double(symbol.pixelHeight()) / 3.0);
  SCBBitmap::appendVuvaGraphicSymbol(buffer, symbol, width, height, position);
}

void SCBPdf417::appendEscPos(Bytes& buffer, const Bytes& otherData, std::int64_t line, std::int64_t column,
                             SCBPdf417Level level, std::int64_t module, std::int64_t aspect) {
  // The length field also counts the three bytes 30 50 30 sent ahead of the data, so at most 65532
  // data bytes fit; ten data bytes send the length 0D 00.
  if (otherData.size() + 3 > kMaxLength16) return;
  const Shape shape = shapeOf(line, column, module, aspect);
  buffer.insert(buffer.end(), {SCBControlCodeGS, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x41, shape.columns});
  buffer.insert(buffer.end(), {SCBControlCodeGS, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x42, shape.rows});
  buffer.insert(buffer.end(), {SCBControlCodeGS, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x43, shape.module});
  buffer.insert(buffer.end(), {SCBControlCodeGS, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x44, shape.aspect});
  const std::uint8_t levelDigit = inTable(level) ? static_cast<std::uint8_t>(0x30 + toUnderlying(level)) : 0x00;
  // The length is 04 and not 03 because two operands follow 30 45: the byte 0x30, which announces
  // a level number, and the digit, 0x32 for level 2.
  buffer.insert(buffer.end(), {SCBControlCodeGS, 0x28, 0x6B, 0x04, 0x00, 0x30, 0x45, 0x30, levelDigit});
  buffer.insert(buffer.end(), {SCBControlCodeGS, 0x28, 0x6B});
  appendLE16(buffer, otherData.size() + 3);
  buffer.insert(buffer.end(), {0x30, 0x50, 0x30});
  buffer.insert(buffer.end(), otherData.begin(), otherData.end());
  buffer.insert(buffer.end(), {SCBControlCodeGS, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x51, 0x30});
}

void SCBPdf417::appendEscPosMobile(Bytes& buffer, const Bytes& otherData, std::int64_t /*line*/, std::int64_t column,
                                   SCBPdf417Level level, std::int64_t module, std::int64_t aspect) {
  if (otherData.size() > kMaxLength16) return;
  buffer.insert(buffer.end(), {SCBControlCodeGS, 0x5A, 0x00});
  buffer.insert(buffer.end(),
                {SCBControlCodeGS, 0x77, static_cast<std::uint8_t>(std::clamp<std::int64_t>(module, 2, 8))});
  // The limits are narrower than in shapeOf: aspect 8 is sent as 5, and column 0, automatic in the
  // other forms, is sent as 1.
  buffer.insert(buffer.end(),
                {SCBControlCodeESC, 0x5A, static_cast<std::uint8_t>(std::clamp<std::int64_t>(column, 1, 30)),
                 levelByte(level), static_cast<std::uint8_t>(std::clamp<std::int64_t>(aspect, 2, 5))});
  appendLE16(buffer, otherData.size());
  buffer.insert(buffer.end(), otherData.begin(), otherData.end());
  // Comes after the counted bytes, so it is not part of the symbol's data.
  buffer.push_back(SCBControlCodeLF);
}

void SCBPdf417::appendVuvaDotImpact(Bytes&, const Bytes&, std::int64_t, std::int64_t, SCBPdf417Level, std::int64_t,
                                    std::int64_t) {}

}  // namespace printer
