// Status decoding over any bytes: the Vuva block, the four ESC/POS kinds, the
// port 9101 answer, and the level layouts.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "printer/ioport/lan_replies.h"
#include "printer/ioport/printer_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  printer::VuvaPrinterStatus_2 s{};
  const std::size_t n = size < 63 ? size : 63;
  std::memcpy(s.raw, data, n);
  s.rawLength = static_cast<std::uint32_t>(size);  // may exceed the array: must stay bounded
  printer::BuildParsedStatus(&s);
  if (size) printer::CalculateStatusLength(data[0]);
  for (unsigned kind = 0; kind < 5; ++kind) {
    printer::VuvaPrinterStatus_2 e = s;
    printer::BuildParsedStatusESCPOS(&e, kind);
  }
  printer::VuvaPrinterStatusLevel0 l0;
  printer::VuvaPrinterStatusLevel1 l1;
  printer::VuvaPrinterStatus_2 l2;
  printer::ConvertPrinterStatus(&s, &l0, 0);
  printer::ConvertPrinterStatus(&s, &l1, 1);
  printer::ConvertPrinterStatus(&s, &l2, 2);
  printer::VuvaPrinterStatus_2 port{};
  printer::parseStatusPortAnswer(data, size, &port);
  return 0;
}
