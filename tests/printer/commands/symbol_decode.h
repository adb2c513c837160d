#pragma once
// Reads back what the raster-only QR code and PDF417 forms print: the bytes
// are replayed onto paper, the paper becomes a grey image with a white border
// and ZXing-C++ decodes it, independently of the generators used to print.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tests {

enum class PrintedSymbol { QRCode, PDF417 };

struct DecodedSymbol {
  std::vector<std::uint8_t> bytes;  // the content, byte for byte
  std::string ecLevel;              // "L" .. "H" for QR codes, "0" .. "8" for PDF417
};

// nullopt when the commands do not replay or no symbol is found in the
// first `width` dots of the paper.
std::optional<DecodedSymbol> decodePrintedSymbol(const std::vector<std::uint8_t>& commands, PrintedSymbol symbol,
                                                 std::int64_t width);

}  // namespace tests
