#pragma once
// Code 93 and Code 128 barcode images: the data becomes a list of symbol
// values with start, check and stop values (`createBarcodeData`), the list an
// element string of modules (`createElementString`), drawn with one module
// width. No quiet zone is drawn.

#include <optional>
#include <string>

#include "printer/commands/barcode/barcode_image_builder.h"

namespace printer {

// Code 93 of 7-bit text, through the full-ASCII shift characters, with the
// check characters C and K. The text is the data between two hollow squares.
class Code93BuilderImpl : public ISIBBarcodeBuilder {
 public:
  using ISIBBarcodeBuilder::ISIBBarcodeBuilder;
  void createImage(const Bytes& data, SCBBarcodeWidth width) override;
  // Values 0 to 47: start 47, the data, C, K, stop 47; none for empty data or
  // a byte of 0x80 or more.
  static std::optional<Bytes> createBarcodeData(const Bytes& data);
  // Nine modules a value and the termination bar; none for a value above 47.
  static std::optional<std::string> createElementString(const Bytes& values);
};

// Code 128 of escaped data (see code128_escaped_data.h), with its check
// character.
class Code128BuilderImpl : public ISIBBarcodeBuilder {
 public:
  using ISIBBarcodeBuilder::ISIBBarcodeBuilder;
  void createImage(const Bytes& data, SCBBarcodeWidth width) override;
  // Values 0 to 106: start, one value an item, check, stop 106; none for data
  // that the escaped form refuses.
  static std::optional<Bytes> createBarcodeData(const Bytes& data);
  // Eleven modules a value and the two-module termination bar; none for a
  // value above 106.
  static std::optional<std::string> createElementString(const Bytes& values);
  // The human-readable text: data characters as themselves, code set C values
  // as two digits, FNC1 to FNC4 as the codes 129 to 132; empty for refused
  // data.
  static Bytes createHriData(const Bytes& data);
};

}  // namespace printer
