// The barcode reader's reply scanners over a stream cut anywhere: the first
// byte picks the cuts, the rest is what the printer sent. Whatever comes,
// the buffer never holds more than its room and a found data length is
// taken only when it fits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "printer/ioport/monitor/barcode_reader_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t step = (data[0] & 0x3F) + 1;
  const bool statusReply = (data[0] & 0x40) != 0;
  ++data;
  --size;
  printer::BarcodeReceiveBuffer buffer;
  std::size_t at = 0;
  std::size_t length = 0;
  bool found = false;
  while (at < size) {
    const std::size_t n = std::min({step, size - at, buffer.freeSize()});
    if (n == 0) std::abort();  // a round always has room for its next read
    std::memcpy(buffer.freeSpace(), data + at, n);
    buffer.appended(n);
    at += n;
    if (buffer.held > printer::kBarcodeReceiveBufferSize) std::abort();
    if (found) {
      if (buffer.held >= length) break;
      continue;
    }
    if (statusReply) {
      if (printer::takeReaderStatusReply(buffer)) break;
      if (buffer.held > 4) std::abort();
    } else if (const auto announced = printer::takeReaderDataHeader(buffer)) {
      if (*announced > printer::kBarcodeReceiveBufferSize) break;
      length = *announced;
      found = true;
    } else if (buffer.held > 5) {
      std::abort();
    }
    if (buffer.freeSize() == 0 && !found) std::abort();
  }
  return 0;
}
