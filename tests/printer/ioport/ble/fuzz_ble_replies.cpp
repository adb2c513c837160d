// The bytes a printer sends as notifications, cut into polls as the first
// byte says, through what the status read and the checked-block end do with
// them: find a whole status block or the print end counter reply, and keep
// only the bytes that may still start one.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "printer/ioport/ble/ble_replies.h"
#include "printer/ioport/printer_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t poll = 1 + data[0] % 32;
  printer::Bytes held;
  for (std::size_t at = 1; at < size; at += poll) {
    const std::size_t n = std::min(poll, size - at);
    held.insert(held.end(), data + at, data + at + n);
    if (const auto block = printer::findStatusBlock(held.data(), held.size())) {
      if (block->offset + block->length > held.size()) std::abort();
      if (printer::CalculateStatusLength(held[block->offset]) != block->length) std::abort();
      printer::VuvaPrinterStatus_2 status{};
      status.rawLength = static_cast<std::uint32_t>(block->length);
      std::copy(held.begin() + static_cast<long>(block->offset),
                held.begin() + static_cast<long>(block->offset + block->length), status.raw);
      printer::BuildParsedStatus(&status);
      held.clear();
      continue;
    }
    if (printer::containsPrintEndCounter(held.data(), held.size())) {
      held.clear();
      continue;
    }
    const std::size_t keep = printer::unfinishedTail(held.data(), held.size(), true);
    if (keep > held.size()) std::abort();
    held.erase(held.begin(), held.begin() + static_cast<long>(keep));
    // What is kept is shorter than the longest block or the counter reply.
    if (held.size() >= 15) std::abort();
  }
  return 0;
}
