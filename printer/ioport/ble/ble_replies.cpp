/*
 * Reads advertisements, status blocks and the print end counter out of raw bytes, keeping no state
 * between calls. A caller that polls a stream can search what it holds and then keep the bytes
 * from unfinishedTail on, so that a reply split over two notifications is found once the rest
 * arrives.
 */
#include "printer/ioport/ble/ble_replies.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "printer/ioport/printer_status.h"

namespace printer {

std::optional<BLEPrinterAdvertisement> parsePrinterAdvertisement(const std::string& name,
                                                                 const std::optional<Bytes>& manufacturerData) {
  // Ten bytes cover the two marker bytes, the MAC at 2 to 7, the skipped byte 8 and at least one
  // model byte.
  if (!manufacturerData || manufacturerData->size() < 10) return std::nullopt;
  const Bytes& d = *manufacturerData;
  if (d[0] != 0xB0 || d[1] != 0x01) return std::nullopt;
  char mac[18];
  std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", d[2], d[3], d[4], d[5], d[6], d[7]);
  const std::string text = mac;
  if (text.rfind("8c:de:52:", 0) != 0 && text.rfind("34:81:f4:", 0) != 0) return std::nullopt;
  return BLEPrinterAdvertisement{"BLE:" + name, text, asciiText(d.data() + 9, d.size() - 9)};
}

std::optional<StatusBlockSpan> findStatusBlock(const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t length = CalculateStatusLength(bytes[i]);
    if (length != 0 && length <= size - i) return StatusBlockSpan{i, length};
  }
  return std::nullopt;
}

bool containsPrintEndCounter(const std::uint8_t* bytes, std::size_t size) {
  const std::uint8_t* end = bytes + size;
  return std::search(bytes, end, std::begin(kPrintEndCounterReply), std::end(kPrintEndCounterReply)) != end;
}

std::size_t unfinishedTail(const std::uint8_t* bytes, std::size_t size, bool counter) {
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t rest = size - i;
    const std::size_t length = CalculateStatusLength(bytes[i]);
    if (length > rest) return i;
    // A tail of 1B 1D 03 has rest 3 and matches the first three reply bytes, so it is kept.
    if (counter && rest < sizeof kPrintEndCounterReply &&
        std::memcmp(bytes + i, kPrintEndCounterReply, rest) == 0) {
      return i;
    }
  }
  return size;
}

std::string asciiText(const std::uint8_t* bytes, std::size_t size) {
  std::string text(size, '?');
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] < 0x80) text[i] = static_cast<char>(bytes[i]);
  }
  return text;
}

}  // namespace printer
