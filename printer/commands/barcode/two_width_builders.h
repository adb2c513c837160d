#pragma once
// Code 39, Interleaved 2 of 5 and Codabar barcode images, drawn with a wide
// and a narrow element width. None of them adds a check character; no quiet
// zone is drawn.

#include <optional>
#include <string>

#include "printer/commands/barcode/barcode_image_builder.h"

namespace printer {

// The wide and narrow element widths in dots of a width mode; both 0 for a
// mode outside the table.
struct WideNarrowWidths {
  std::int32_t wide;
  std::int32_t narrow;
};

// Code 39: the digits, A to Z, space and - . $ / + %; the start and stop "*"
// are added. The text is the data.
class Code39BuilderImpl : public ISIBBarcodeBuilder {
 public:
  using ISIBBarcodeBuilder::ISIBBarcodeBuilder;
  void createImage(const Bytes& data, SCBBarcodeWidth width) override;
  // Start, the data, stop, each followed by its narrow gap; none when a
  // character is outside the set.
  static std::optional<std::string> createElementString(const Bytes& data);
  static WideNarrowWidths elementWidths(SCBBarcodeWidth width);
};

// Interleaved 2 of 5: digits, padded with a leading "0" to an even count;
// the text is the padded data.
class ItfBuilderImpl : public ISIBBarcodeBuilder {
 public:
  using ISIBBarcodeBuilder::ISIBBarcodeBuilder;
  void createImage(const Bytes& data, SCBBarcodeWidth width) override;
  // Start, the digit pairs, stop, for data of even length; none when a byte
  // is not a digit or the length is odd.
  static std::optional<std::string> createElementString(const Bytes& data);
  static WideNarrowWidths elementWidths(SCBBarcodeWidth width);
};

// Codabar: the digits, - $ : / . + and the letters A to D (a to d draw the
// same). The caller gives the start and stop letters with the data; the text
// is the data.
class Nw7BuilderImpl : public ISIBBarcodeBuilder {
 public:
  using ISIBBarcodeBuilder::ISIBBarcodeBuilder;
  void createImage(const Bytes& data, SCBBarcodeWidth width) override;
  // Each character followed by its narrow gap; none when a character is
  // outside the set.
  static std::optional<std::string> createElementString(const Bytes& data);
  static WideNarrowWidths elementWidths(SCBBarcodeWidth width);
};

}  // namespace printer
