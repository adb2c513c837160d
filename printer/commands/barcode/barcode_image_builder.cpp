/*
 * Draws a one-dimensional symbol as a single packed row of dots, plus a block of text rows to go
 * under it. An element string is walked character by character, and each element moves one shared
 * cursor, width_, while barcodeWidth_ gathers the extent of the symbol without its left offset.
 * The text is laid out from both totals, so the bars have to be drawn first; drawSymbol keeps that
 * order.
 */
#include "printer/commands/barcode/barcode_image_builder.h"

#include <algorithm>
#include <array>
#include <utility>

#include "printer/commands/barcode/hri_font.h"
#include "printer/commands/raster/dot_row.h"

namespace printer {

namespace {

std::int64_t clampPosition(std::int64_t position) {
  return std::clamp<std::int64_t>(position, 0, ISIBBarcodeBuilder::kLineDots);
}

// Rounds up to whole bytes: 8 dots take 1 byte, 9 take 2, and zero or fewer take none.
std::size_t bytesFor(std::int64_t dots) { return dots > 0 ? static_cast<std::size_t>((dots + 7) / 8) : 0; }

}  // namespace

// width_ is declared first, so it is set first and the other two initializers can use its clamped
// value. A position of 20 starts the cursor at dot 20 with a row of 3 bytes.
ISIBBarcodeBuilder::ISIBBarcodeBuilder(std::int64_t position)
    : width_(clampPosition(position)),
      barcodeImage_(bytesFor(width_)),
      position_(width_) {}

void ISIBBarcodeBuilder::setPosition(std::int64_t position) { position_ = clampPosition(position); }

void ISIBBarcodeBuilder::advance(std::int64_t dots) {
  width_ += dots;
  barcodeWidth_ += dots;
  if (bytesFor(width_) > barcodeImage_.size()) barcodeImage_.resize(bytesFor(width_));
}

void ISIBBarcodeBuilder::setBarElement(std::int32_t dots) {
  const std::int64_t x = width_;
  if (dots >= 1 && dots <= 15 && x >= 0 && x + dots <= kLineDots) {
    if (bytesFor(x + dots) > barcodeImage_.size()) barcodeImage_.resize(bytesFor(x + dots));
    setDots(barcodeImage_.data(), x, x + dots);
  }
  if (rotateState_ == 1) rotateState_ = 2;
  // The cursor moves even when the bar set no dot, so later elements keep their places.
  advance(dots);
}

void ISIBBarcodeBuilder::setSpaceElement(std::int32_t dots) {
  // Counts only once the rotate state has been set to 1: a bar then makes it 2, and the first
  // space after that bar adds one extra dot to barcodeWidth_, but none to the cursor.
  if (rotateState_ == 2) {
    barcodeWidth_ += 1;
    rotateState_ = 1;
  }
  advance(dots);
}

void ISIBBarcodeBuilder::createBarcodeImage(std::string_view elements, std::int32_t module) {
  for (const char c : elements) {
    if (c == '1') {
      setBarElement(module);
    } else if (c == '0') {
      setSpaceElement(module);
    }
  }
}

void ISIBBarcodeBuilder::createBarcodeImage(std::string_view elements, std::int32_t wideModule,
                                            std::int32_t narrowModule) {
  for (const char c : elements) {
    switch (c) {
      case 'W':
        setBarElement(wideModule);
        break;
      case 'N':
        setBarElement(narrowModule);
        break;
      case 'w':
        setSpaceElement(wideModule);
        break;
      case 'n':
        setSpaceElement(narrowModule);
        break;
      default:
        break;
    }
  }
}

void ISIBBarcodeBuilder::createImage(const Bytes&, SCBBarcodeWidth) {}

void ISIBBarcodeBuilder::createHriImage(const Bytes& text) {
  hriImage_.reset();
  const auto n = static_cast<std::int64_t>(text.size());
  if (barcodeWidth_ <= 0 || n == 0) return;
  const std::int64_t pitch = barcodeWidth_ / n;
  if (pitch < kHriFontWidth) return;

  const std::size_t rowBytes = bytesFor(width_);
  const auto rowDots = static_cast<std::int64_t>(rowBytes * 8);
  Bytes image(rowBytes * kHriRows);
  // Half of the spare dots go to the left of the text. With 190 dots, 12 characters and 12-dot
  // glyphs, the pitch is 15 and the remainder 10, so the first glyph starts (15 - 12 + 10) / 2 = 6
  // dots in.
  std::int64_t x = position_ + (pitch - kHriFontWidth + barcodeWidth_ % n) / 2;
  for (const std::uint8_t c : text) {
    for (int row = 0; row < kHriRows; ++row) {
      const std::uint16_t bits = hriGlyphRow(c, row);
      if (bits == 0) continue;
      Bytes::value_type* line = image.data() + static_cast<std::size_t>(row) * rowBytes;
      for (int j = 0; j < kHriFontWidth; ++j) {
        if (!(bits & (0x8000u >> j))) continue;
        const std::int64_t d = x + j;
        if (d < 0 || d >= rowDots) continue;
        setDot(line, d);
      }
    }
    x += pitch;
  }
  hriImage_ = std::move(image);
}

void ISIBBarcodeBuilder::drawSymbol(std::string_view elements, std::int32_t module, const Bytes& hriText) {
  // Leaving before any element is drawn keeps barcodeWidth_ at 0, which barcodeImage() reports as
  // null.
  if (module <= 0) return;
  createBarcodeImage(elements, module);
  createHriImage(hriText);
}

void ISIBBarcodeBuilder::drawSymbol(std::string_view elements, std::int32_t wideModule, std::int32_t narrowModule,
                                    const Bytes& hriText) {
  if (wideModule <= 0 || narrowModule <= 0) return;
  createBarcodeImage(elements, wideModule, narrowModule);
  createHriImage(hriText);
}

std::int32_t barcodeModuleWidth(SCBBarcodeWidth width) {
  static constexpr std::array<std::int32_t, 9> kModules = {2, 3, 4, 5, 6, 1, 1, 1, 1};
  const auto mode = toUnderlying(width);
  return mode < kModules.size() ? kModules[mode] : 0;
}

}  // namespace printer
