#pragma once
// Writing one finished job to an open port and telling how it went. Two
// sequences share one write loop:
// - checked: begin a checked block (status level 2), write, set the end
//   time-out to 30000 ms and end the block, looking at the printer's offline
//   flag after the begin and after the end;
// - status only: read the status (level 2) before and after the write, and
//   look at neither reading.
// The write loop offers the remaining bytes until all are taken or 30 s have
// passed on the platform clock; a round that takes nothing pauses 1 ms first.
//
// A PortException of any step ends the sequence with PortFailure and its
// reason; any other exception passes through to the caller. The sequences
// neither open, release nor lock the port: that is the caller's part.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "printer/commands/types.h"
#include "printer/ioport/facade/da_zera.h"

namespace bridge {

enum class WriteOutcome {
  Written,         // every byte taken, and (checked) the printer not offline
  OfflineAtBegin,  // checked: offline when the block began; nothing written
  WriteTimedOut,   // bytes left when the 30 s were over; the block not ended
  OfflineAtEnd,    // checked: offline when the block ended
  PortFailure,     // a PortException; its reason is kept
};

struct WriteResult {
  WriteOutcome outcome = WriteOutcome::Written;
  std::uint32_t written = 0;  // bytes the port took
  std::string portFailure;    // the PortException's reason, for PortFailure
};

// How long the loop may offer bytes, and what the end of a block may wait.
inline constexpr std::chrono::seconds kWriteLimit{30};
inline constexpr std::uint32_t kEndCheckedBlockTimeoutMillis = 30000;
// The pause after a round that took nothing.
inline constexpr std::chrono::milliseconds kIdleWritePause{1};
// The pause before a checked block on a Bluetooth port.
inline constexpr std::chrono::milliseconds kBluetoothSettle{200};

// Whether a port name is a Bluetooth one for the settle: upper-cased, it
// begins with "BT:".
bool needsBluetoothSettle(std::string_view portName);

// The checked sequence. When settleName needs the Bluetooth settle, it
// sleeps kBluetoothSettle first (a PortException cannot come from that).
WriteResult writeChecked(printer::DAZera& port, const printer::Bytes& data, std::string_view settleName = {});

// The status-only sequence.
WriteResult writeStatusOnly(printer::DAZera& port, const printer::Bytes& data);

}  // namespace bridge
