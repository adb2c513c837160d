#pragma once
// The 12 x 24 dot font of the barcode human-readable line: glyphs for the
// codes 32 to 132, 24 rows each, top row first. Bit 15 of a row is the
// leftmost pixel; bits 3 to 0 are always clear. Codes 127 to 132 are the
// marks of the barcode texts: 127 "DL" (DEL), 128 a hollow square (the Code 93
// start and stop), 129 to 132 "F1" to "F4" (the Code 128 function characters).

#include <array>
#include <cstdint>

namespace printer {

inline constexpr int kHriFontFirstCode = 32;
inline constexpr int kHriFontLastCode = 132;
inline constexpr int kHriFontGlyphCount = kHriFontLastCode - kHriFontFirstCode + 1;
inline constexpr int kHriFontWidth = 12;
inline constexpr int kHriFontHeight = 24;

extern const std::array<std::uint16_t, kHriFontGlyphCount * kHriFontHeight> kHriFont;

// Row `row` (0..23) of the glyph of `code`; 0 for codes without a glyph
// (below 32 or above 132).
inline std::uint16_t hriGlyphRow(int code, int row) {
  if (code < kHriFontFirstCode || code > kHriFontLastCode || row < 0 || row >= kHriFontHeight) return 0;
  return kHriFont[static_cast<std::size_t>((code - kHriFontFirstCode) * kHriFontHeight + row)];
}

}  // namespace printer
