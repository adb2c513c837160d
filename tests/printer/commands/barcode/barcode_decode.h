#pragma once
// Decodes what a barcode image builder drew, with an independent decoder.

#include <string>

#include "printer/commands/barcode/barcode_image_builder.h"

namespace tests {

enum class Symbology { UPCE, UPCA, EAN8, EAN13, Code39, ITF, Codabar, Code93, Code128 };

struct Decoded {
  bool found = false;
  std::string text;                 // the decoded content, byte for byte
  std::string symbologyIdentifier;  // "]C1" for a GS1 Code 128, and so on
};

// The builder's bar line from its position to its width, with quiet zones,
// handed to the decoder looking for `symbology` only.
Decoded decodeBarLine(const printer::ISIBBarcodeBuilder& builder, Symbology symbology, int scale = 1);

}  // namespace tests
