/*
 * Searches the held bytes from the front: a status hit leaves them in place, a data hit drops
 * everything before the payload, and a miss keeps at most a tail that could begin a reply.
 */
#include "printer/ioport/monitor/barcode_reader_replies.h"

#include <algorithm>
#include <cstring>

namespace printer {

namespace {

// The first position where header starts with at least `after` more bytes
// held behind it.
std::optional<std::size_t> findHeader(const BarcodeReceiveBuffer& buffer, const std::uint8_t (&header)[4],
                                      std::size_t after) {
  const std::size_t whole = sizeof header + after;
  if (buffer.held < whole) return std::nullopt;
  for (std::size_t at = 0; at + whole <= buffer.held; ++at) {
    if (std::memcmp(buffer.bytes.data() + at, header, sizeof header) == 0) return at;
  }
  return std::nullopt;
}

}  // namespace

// The clamp keeps held within the array, so freeSize() cannot wrap below zero.
void BarcodeReceiveBuffer::appended(std::size_t n) { held += std::min(n, freeSize()); }

void BarcodeReceiveBuffer::keepLast(std::size_t n) {
  if (held <= n) return;
  // The ranges may overlap: with 6 held and n = 5, bytes 1 to 5 move to 0 to 4.
  std::memmove(bytes.data(), bytes.data() + (held - n), n);
  held = n;
}

std::optional<std::uint8_t> takeReaderStatusReply(BarcodeReceiveBuffer& buffer) {
  if (const auto at = findHeader(buffer, kReaderStatusRequest, 1)) return buffer.bytes[*at + 4];
  if (buffer.held >= 5) buffer.keepLast(4);
  return std::nullopt;
}

std::optional<std::size_t> takeReaderDataHeader(BarcodeReceiveBuffer& buffer) {
  const auto at = findHeader(buffer, kReaderDataRequest, 2);
  if (!at) {
    if (buffer.held >= 6) buffer.keepLast(5);
    return std::nullopt;
  }
  // Low byte first: 0x2C and 0x01 give 44 + 256 = 300. The largest length, 65535, exceeds the
  // buffer.
  const std::size_t length = buffer.bytes[*at + 4] + 256U * buffer.bytes[*at + 5];
  const std::size_t dataStart = *at + 6;
  // May be less than length while data is still arriving.
  const std::size_t following = buffer.held - dataStart;
  std::memmove(buffer.bytes.data(), buffer.bytes.data() + dataStart, following);
  buffer.held = following;
  return length;
}

}  // namespace printer
