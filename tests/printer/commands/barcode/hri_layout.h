#pragma once
// Checks the human-readable line of a barcode image builder.

#include <gtest/gtest.h>

#include <cstdint>

#include "printer/commands/barcode/barcode_image_builder.h"

namespace tests {

// Success when the builder's human-readable image is 24 rows of
// ceil(width / 8) bytes showing the glyphs of `text`, the first with its left
// edge at dot `firstX` and each next one `pitch` dots further, and no other
// dot.
::testing::AssertionResult showsText(const printer::ISIBBarcodeBuilder& builder, const printer::Bytes& text,
                                     std::int64_t firstX, std::int64_t pitch);

}  // namespace tests
