// What a negotiated printer sends on its print connection, read the way the
// port's waits read it: in pieces, into windows that keep only what can
// still be a reply.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "printer/ioport/wifi/wifi_protocol.h"
#include "printer/ioport/wifi/wifi_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 16;
  const std::uint8_t* bytes = data + 1;
  const std::size_t n = size - 1;
  printer::WiFiReplyWindow counter, switches, firmware, dip;
  for (std::size_t at = 0; at < n; at += piece) {
    const std::size_t take = std::min(piece, n - at);
    for (auto* w : {&counter, &switches, &firmware, &dip}) w->append(bytes + at, take);
    while (counter.takePrintEndCounter()) {
    }
    while (switches.takeButtonSecurity()) {
    }
    while (const auto text = firmware.takeFirmwareText()) {
      if (text->size() > n) __builtin_trap();
    }
    while (const auto text = dip.takeDipSwitchText()) {
      if (text->empty() || ((*text)[0] != 0x31 && (*text)[0] != 0x32)) __builtin_trap();
    }
    // Only what can still be a reply is kept.
    if (counter.size() >= 16 || switches.size() >= 16) __builtin_trap();
    if (firmware.size() >= printer::kWiFiFramedReplyLimit || dip.size() >= printer::kWiFiFramedReplyLimit) {
      __builtin_trap();
    }
  }
  printer::findPrintEndCounter(bytes, static_cast<std::int32_t>(n), 1);
  if (printer::unfinishedStatusBlock(bytes, n) > 15) __builtin_trap();
  return 0;
}
