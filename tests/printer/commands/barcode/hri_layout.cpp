/*
 * Rebuilds the text image dot by dot from the glyph font and stops at the first dot that differs,
 * so a failure names one row and one dot. The size is checked before the rows are cut out, because
 * the cuts would otherwise run past the end of a short image.
 */
#include "tests/printer/commands/barcode/hri_layout.h"

#include <sstream>

#include "printer/commands/barcode/hri_font.h"
#include "tests/support/barcode_image.h"

namespace tests {

::testing::AssertionResult showsText(const printer::ISIBBarcodeBuilder& builder, const printer::Bytes& text,
                                     std::int64_t firstX, std::int64_t pitch) {
  const printer::Bytes* image = builder.hriImage();
  if (image == nullptr) return ::testing::AssertionFailure() << "no human-readable image";
  const auto rowBytes = static_cast<std::size_t>((builder.width() + 7) / 8);
  if (image->size() != rowBytes * 24) {
    return ::testing::AssertionFailure() << "image of " << image->size() << " bytes, expected 24 x " << rowBytes;
  }
  // Covers whole bytes, so the padding dots right of width() must be blank too: a width of 81
  // gives 11 bytes and 88 dots.
  const auto rowDots = static_cast<std::int64_t>(rowBytes * 8);
  for (int row = 0; row < 24; ++row) {
    const printer::Bytes line(image->begin() + static_cast<std::ptrdiff_t>(row * rowBytes),
                              image->begin() + static_cast<std::ptrdiff_t>((row + 1) * rowBytes));
    for (std::int64_t d = 0; d < rowDots; ++d) {
      bool expected = false;
      for (std::size_t i = 0; i < text.size(); ++i) {
        const std::int64_t j = d - (firstX + static_cast<std::int64_t>(i) * pitch);
        // Glyph dot j is bit 15 - j of the row, and glyphs are 12 dots wide.
        if (j >= 0 && j < 12 && (printer::hriGlyphRow(text[i], row) & (0x8000u >> j))) expected = true;
      }
      if (isDotSet(line, d) != expected) {
        // Tells what was drawn, which is the opposite of what was expected.
        return ::testing::AssertionFailure() << "row " << row << " dot " << d << " is "
                                             << (expected ? "blank" : "set");
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tests
