#pragma once
// The barcode image builder of the raster-only emulation: one raster line of
// bars, which the caller repeats for the barcode's height, and the 24-dot
// human-readable line under it. One subclass per symbology turns the data into
// an element string and draws it with the primitives here.
//
// Element strings, read from left to right, one character per element:
//   module alphabet      "1" a bar, "0" a space, each one module wide
//   wide/narrow alphabet "W" wide bar, "N" narrow bar, "w" wide space, "n" narrow space
// Any other character is skipped.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "printer/commands/types.h"

namespace printer {

class ISIBBarcodeBuilder {
 public:
  // Bars are drawn on the first kLineDots dots of the line only.
  static constexpr std::int64_t kLineDots = 2048;
  static constexpr int kHriRows = 24;

  // The position is clamped to 0..kLineDots: nothing is drawn left of the
  // line, and a symbol that starts right of it has no dot on it anyway (the
  // clamp keeps a position from the page from sizing the line).
  explicit ISIBBarcodeBuilder(std::int64_t position);
  virtual ~ISIBBarcodeBuilder() = default;
  ISIBBarcodeBuilder(const ISIBBarcodeBuilder&) = delete;
  ISIBBarcodeBuilder& operator=(const ISIBBarcodeBuilder&) = delete;

  // A builder of the symbology's class (UPC-E for numbers outside the table).
  static std::unique_ptr<ISIBBarcodeBuilder> createBarcodeImageBuilder(SCBBarcodeSymbology symbology,
                                                                       std::int64_t position);

  void createBarcodeImage(std::string_view elements, std::int32_t module);
  void createBarcodeImage(std::string_view elements, std::int32_t wideModule, std::int32_t narrowModule);
  // Draws a bar at the cursor (bars of 1 to 15 dots that end within the
  // line; any other bar sets no dot) and advances the cursor past it.
  void setBarElement(std::int32_t dots);
  void setSpaceElement(std::int32_t dots);

  // Draws the symbol of `data`; refused data or width modes leave the builder
  // as created. The base draws nothing.
  virtual void createImage(const Bytes& data, SCBBarcodeWidth width);

  // Draws the human-readable line for `text`, one byte a character, spread
  // evenly under the symbol; no line when a character would get less than 12
  // dots.
  void createHriImage(const Bytes& text);

  // The cursor: the right edge of everything drawn, position included.
  std::int64_t width() const { return width_; }
  // The bar line, or null while nothing has been drawn; it holds at least
  // ceil(width / 8) bytes, most significant bit the leftmost dot.
  const Bytes* barcodeImage() const { return barcodeWidth_ == 0 ? nullptr : &barcodeImage_; }
  // 24 rows of ceil(width / 8) bytes each, or null.
  const Bytes* hriImage() const { return hriImage_ ? &*hriImage_ : nullptr; }

  std::int64_t position() const { return position_; }
  void setPosition(std::int64_t position);
  std::int64_t barcodeWidth() const { return barcodeWidth_; }
  void setBarcodeWidth(std::int64_t barcodeWidth) { barcodeWidth_ = barcodeWidth; }
  std::int64_t rotateState() const { return rotateState_; }
  void setRotateState(std::int64_t rotateState) { rotateState_ = rotateState; }

 protected:
  // What every symbology builder does once its element string is made: draw
  // it, then the human-readable text. A width of 0 (a refused width mode)
  // draws nothing and leaves the builder as created.
  void drawSymbol(std::string_view elements, std::int32_t module, const Bytes& hriText);
  void drawSymbol(std::string_view elements, std::int32_t wideModule, std::int32_t narrowModule,
                  const Bytes& hriText);

 private:
  void advance(std::int64_t dots);

  std::int64_t width_;
  Bytes barcodeImage_;
  std::optional<Bytes> hriImage_;
  std::int64_t position_;
  std::int64_t barcodeWidth_ = 0;
  std::int64_t rotateState_ = 0;
};

// The module width in dots of the module-based symbologies (EAN/UPC, Code 93,
// Code 128) for a width mode: 2, 3, 4, 5, 6, then 1 for modes 5 to 8, and 0
// for a mode outside the table.
std::int32_t barcodeModuleWidth(SCBBarcodeWidth width);

}  // namespace printer
