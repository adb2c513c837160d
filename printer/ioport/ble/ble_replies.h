#pragma once
// What the Bluetooth LE port reads out of the printer's byte stream: its
// advertisements, the status blocks and the print end counter reply in the
// bytes that came as notifications, and the firmware text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "printer/commands/types.h"

namespace printer {

// A printer heard in an advertisement: its port name ("BLE:" and the device
// name), its MAC text and its model.
struct BLEPrinterAdvertisement {
  std::string portName;
  std::string macAddress;  // "8c:de:52:01:02:03"
  std::string modelName;
};

// The advertisement filter: manufacturer data of at least 10 bytes that
// begin with B0 01 and carry a MAC under one of the printers' prefixes
// ("8c:de:52:", "34:81:f4:"); otherwise nothing. name: the peripheral's
// name, empty when it has none.
std::optional<BLEPrinterAdvertisement> parsePrinterAdvertisement(const std::string& name,
                                                                 const std::optional<Bytes>& manufacturerData);

// Where a status block lies in bytes.
struct StatusBlockSpan {
  std::size_t offset;
  std::size_t length;
};
// The first position from which a whole status block fits in the bytes.
std::optional<StatusBlockSpan> findStatusBlock(const std::uint8_t* bytes, std::size_t size);

// The print end counter reply 1B 1D 03 01 00 00 01 00, anywhere in bytes.
inline constexpr std::uint8_t kPrintEndCounterReply[8] = {0x1B, 0x1D, 0x03, 0x01, 0x00, 0x00, 0x01, 0x00};
bool containsPrintEndCounter(const std::uint8_t* bytes, std::size_t size);

// Where the bytes that may still grow into a status block (a header whose
// block has not all come) or, with counter set, into the counter reply
// begin; size when none may.
std::size_t unfinishedTail(const std::uint8_t* bytes, std::size_t size, bool counter);

// Printer bytes as text: ASCII kept, every other byte becomes '?'.
std::string asciiText(const std::uint8_t* bytes, std::size_t size);

}  // namespace printer
