#pragma once
// The handle of the LAN port API and the numbers a LAN printer is opened and
// served with. The transports include this header, never the API.

#include <cstdint>

namespace printer {

// Which transport a handle holds.
enum class LanTransportKind : std::uint32_t {
  Standard = 0,  // desktop Vuva and ESC/POS printers
  Portable = 1,  // portable printers
};

// The command family a standard LAN printer is opened with. Status requests
// take the ESC/POS way for every value other than Vuva.
enum class LanEmulation : std::uint32_t {
  Vuva = 1,
  EscPos = 2,
};

// Where a standard LAN printer's status comes from, decided at the open.
enum class StatusPortKind : std::uint16_t {
  None = 0,       // a fixed print port was given: status blocks, no model query
  Blocks = 9100,  // the status blocks on the print connection
  Port9101 = 9101,  // a second connection to TCP port 9101 for every request
};

struct LanPortHandle {
  LanTransportKind kind = LanTransportKind::Standard;
  void* context = nullptr;  // owned; freed by ClosePort per kind
};

}  // namespace printer
