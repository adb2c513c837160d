#pragma once
// EAN-8, EAN-13, UPC-A and UPC-E barcode images. The builders compute the
// check digit themselves: one given with the data is dropped, not compared.
// No quiet zone is drawn; the symbol starts with its first guard bar.

#include <optional>
#include <string>

#include "printer/commands/barcode/barcode_image_builder.h"

namespace printer {

// UPC-E: the data is the UPC-A number (11 digits, or 12 with a check digit),
// drawn zero-suppressed; the text shows the six UPC-E digits.
class UpceBuilderImpl : public ISIBBarcodeBuilder {
 public:
  using ISIBBarcodeBuilder::ISIBBarcodeBuilder;
  void createImage(const Bytes& data, SCBBarcodeWidth width) override;
  // The six UPC-E digits and the check digit, or none when the data is not an
  // 11- or 12-digit number system 0 UPC-A number that can be zero-suppressed.
  static std::optional<Bytes> createBarcodeData(const Bytes& data);
  // 51 modules from the six UPC-E digits and the check digit (7 digits).
  static std::optional<std::string> createElementString(const Bytes& data);
};

// UPC-A: 11 digits (or 12, the last dropped); the text shows the 11 digits.
class UpcaBuilderImpl : public ISIBBarcodeBuilder {
 public:
  using ISIBBarcodeBuilder::ISIBBarcodeBuilder;
  void createImage(const Bytes& data, SCBBarcodeWidth width) override;
  // 95 modules from the 12 digits, check digit included.
  static std::optional<std::string> createElementString(const Bytes& data);
};

// EAN-8: 7 digits (or 8, the last dropped); the text shows all 8 digits.
class Jan8BuilderImpl : public ISIBBarcodeBuilder {
 public:
  using ISIBBarcodeBuilder::ISIBBarcodeBuilder;
  void createImage(const Bytes& data, SCBBarcodeWidth width) override;
  // 67 modules from the 8 digits, check digit included.
  static std::optional<std::string> createElementString(const Bytes& data);
};

// EAN-13: 12 digits (or 13, the last dropped); the text shows all 13 digits.
class Jan13BuilderImpl : public ISIBBarcodeBuilder {
 public:
  using ISIBBarcodeBuilder::ISIBBarcodeBuilder;
  void createImage(const Bytes& data, SCBBarcodeWidth width) override;
  // 95 modules from the 13 digits, check digit included.
  static std::optional<std::string> createElementString(const Bytes& data);
};

}  // namespace printer
