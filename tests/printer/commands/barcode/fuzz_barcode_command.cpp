// Barcode data from a page through every barcode command form: byte 0 picks
// the symbology, byte 1 the width mode and the switch, bytes 2 and 3 a signed
// height, bytes 4 and 5 a signed position; the rest is the data. Checks that
// every length field a printer reads matches the bytes that follow it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "printer/commands/barcode/barcode_command.h"
#include "printer/commands/barcode/barcode_image_builder.h"

namespace {

using printer::Bytes;

void check(bool ok) {
  if (!ok) std::abort();
}

// The Vuva form: RS alone, or ESC b with its four parameters, text and RS.
void checkVuva(const Bytes& b) {
  check(!b.empty() && b.back() == 0x1E);
  if (b.size() > 1) check(b.size() >= 7 && b[0] == 0x1B && b[1] == 0x62 && b[5] >= 1);
  // The text never holds the RS that ends it.
  for (std::size_t i = 6; i + 1 < b.size(); ++i) check(b[i] != 0x1E);
}

// GS H, GS h, GS w, then GS k m n and exactly n data bytes, from `at`.
std::size_t checkEscPosCommand(const Bytes& b, std::size_t at) {
  check(b.size() >= at + 9 && b[at] == 0x1D && b[at + 3] == 0x1D && b[at + 6] == 0x1D);
  at += 9;
  if (at + 2 <= b.size() && b[at] == 0x1D && b[at + 1] == 0x6B) {
    check(at + 4 <= b.size());
    const std::size_t n = b[at + 3];
    at += 4 + n;
    check(at <= b.size());
  }
  return at;
}

// Rows of "b n n" and their bytes, no longer than the bar line, with the two framing feeds of the text.
void checkVuvaGraphic(const Bytes& b) {
  std::size_t at = 0;
  std::size_t rows = 0;
  while (at < b.size()) {
    if (b[at] == 0x62) {
      check(at + 3 <= b.size());
      const std::size_t count = b[at + 1] | (b[at + 2] << 8);
      check(count <= printer::ISIBBarcodeBuilder::kLineDots / 8);
      at += 3 + count;
      check(at <= b.size());
      ++rows;
    } else {
      check(at + 6 <= b.size() && b[at] == 0x1B && b[at + 1] == 0x2A && b[at + 2] == 0x72 && b[at + 3] == 0x59 &&
            b[at + 5] == 0x00);
      at += 6;
    }
  }
  check(rows == 0 || (rows >= 1 && rows <= 255 + 24));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 6) return 0;
  const auto symbology = static_cast<printer::SCBBarcodeSymbology>(bytes[0] % 10);
  const auto mode = static_cast<printer::SCBBarcodeWidth>(bytes[1] % 10);
  const bool hri = bytes[1] & 0x80;
  const auto height = static_cast<std::int16_t>(bytes[2] | (bytes[3] << 8));
  const auto position = static_cast<std::int16_t>(bytes[4] | (bytes[5] << 8));
  const Bytes data(bytes + 6, bytes + size);

  Bytes b;
  printer::SCBBarcode::appendVuva(b, data, symbology, mode, height, hri);
  checkVuva(b);

  b.clear();
  printer::SCBBarcode::appendEscPos(b, data, symbology, mode, height, hri);
  if (!b.empty()) check(checkEscPosCommand(b, 0) == b.size());

  b.clear();
  printer::SCBBarcode::appendEscPosMobile(b, data, symbology, mode, height, hri);
  check(!b.empty() && b.back() == 0x0A && checkEscPosCommand(b, 0) == b.size() - 1);

  b.clear();
  printer::SCBBarcode::appendVuvaGraphic(b, data, symbology, mode, height, hri, position);
  checkVuvaGraphic(b);

  b.clear();
  printer::SCBBarcode::appendVuvaDotImpact(b, data, symbology, mode, height, hri);
  check(b.empty());
  return 0;
}
