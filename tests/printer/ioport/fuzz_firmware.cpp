// The firmware replies: the Vuva framed one and the raw ESC/POS one.
#include <cstddef>
#include <cstdint>

#include "printer/ioport/lan_replies.h"
#include "printer/ioport/printer_status.h"

// Both firmware finders run over the same bytes, and a range they report is checked against the
// input. The ESC/POS text must also be non-empty and have at least one byte after it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  unsigned start = 0, length = 0;
  if (printer::parseFirmwareInfo(data, static_cast<long>(size), &start, &length) == 0) {
    if (static_cast<std::size_t>(start) + length > size) __builtin_trap();
  }
  std::size_t from = 0, count = 0;
  if (printer::findEscPosFirmware(data, size, &from, &count)) {
    if (from + count >= size || count == 0) __builtin_trap();
  }
  printer::isEscPosEndReply(data, size);
  return 0;
}
