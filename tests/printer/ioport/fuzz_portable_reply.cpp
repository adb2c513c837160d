// The portable printer's identification answer and one-byte status.
#include <cstddef>
#include <cstdint>
#include <string>

#include "printer/ioport/wtcp_port.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string firmware;
  if (printer::parsePortableIdentification(data, size, &firmware)) {
    // A prefix of the answer, without its last two bytes.
    if (firmware.size() + 2 > size || firmware.compare(0, firmware.size(), reinterpret_cast<const char*>(data),
                                                        firmware.size()) != 0) {
      __builtin_trap();
    }
  }
  printer::VuvaPrinterStatus_2 s{};
  if (size) printer::decodePortableStatus(data[0], &s);
  return 0;
}
