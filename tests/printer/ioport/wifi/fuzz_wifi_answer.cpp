// The negotiated printer's UDP answers: the connection answer check, the
// status answer check and the status taken from an answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "printer/ioport/wifi/wifi_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::string> locals = {"127.0.0.1", "10.0.0.15", "192.168.100.200"};
  if (printer::wiFiAnswerAddress(data, size).size() > 15) __builtin_trap();
  // Against the port the answer names, so that the address rule is reached.
  const std::uint16_t named = size >= 14 ? static_cast<std::uint16_t>((data[12] << 8) | data[13]) : 0;
  if (printer::isWiFiConnectionAnswer(data, size, named, locals) && size < 23) __builtin_trap();
  printer::isWiFiConnectionAnswer(data, size, 52000, locals);

  printer::VuvaPrinterStatus_2 status{};
  const bool taken = printer::takeWiFiAnswerStatus(data, size, &status);
  if (taken && (status.rawLength != size - 14 || status.rawLength > 63 || status.rawLength < 7)) __builtin_trap();
  if (printer::isWiFiStatusAnswer(data, size) && !taken) __builtin_trap();
  return 0;
}
