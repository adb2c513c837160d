// Advertisements as a radio hears them: the first byte gives the length of
// the peripheral's name, the name follows, and the rest is the manufacturer
// data (none when nothing is left).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "printer/ioport/ble/ble_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t nameLength = std::min<std::size_t>(data[0], size - 1);
  const std::string name(reinterpret_cast<const char*>(data + 1), nameLength);
  std::optional<printer::Bytes> manufacturer;
  if (1 + nameLength < size) manufacturer = printer::Bytes(data + 1 + nameLength, data + size);
  const auto printer = printer::parsePrinterAdvertisement(name, manufacturer);
  if (!printer) return 0;
  // Only what the filter lets through: data of 10 bytes or more from the
  // printers' company, a MAC under one of their prefixes.
  if (!manufacturer || manufacturer->size() < 10 || (*manufacturer)[0] != 0xB0 || (*manufacturer)[1] != 0x01) {
    std::abort();
  }
  if (printer->macAddress.size() != 17) std::abort();
  if (printer->macAddress.rfind("8c:de:52:", 0) != 0 && printer->macAddress.rfind("34:81:f4:", 0) != 0) std::abort();
  if (printer->portName != "BLE:" + name) std::abort();
  if (printer->modelName.size() != manufacturer->size() - 9) std::abort();
  return 0;
}
