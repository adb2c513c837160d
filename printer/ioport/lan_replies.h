#pragma once
// Readers of what a standard LAN printer answers: the model query datagram,
// the port 9101 status, the data inside a status block payload, the ESC/POS
// firmware and print-end replies and the button security setting. Each reads
// only inside the bytes it is given.

#include <cstddef>
#include <cstdint>

#include "printer/commands/types.h"
#include "printer/ioport/lan_port_handle.h"
#include "printer/ioport/printer_status.h"

namespace printer {

struct ModelQueryAnswer {
  StatusPortKind statusPortKind = StatusPortKind::Blocks;
  bool dor100Lan = false;               // the firmware text is then "DOR100LAN"
  bool rad143 = false;                  // a DOR100LAN unit of the RAD143 or ZAD113 model
  bool vezIder = false;
};
// The answer to the printer search request, of n bytes.
ModelQueryAnswer parseModelQueryAnswer(const std::uint8_t* datagram, std::size_t n);

// Accepts a port 9101 answer carrying a status block and decodes it into
// status (raw bytes, length at most 63, flags). False for anything else.
bool parseStatusPortAnswer(const std::uint8_t* answer, std::size_t n, VuvaPrinterStatus_2* status);

// What a status block payload holds for the reader.
enum class BlockData {
  None,      // no data mark (3A 42): nothing for the reader
  Found,     // data at offset, of length bytes (possibly none)
  TooLong,   // the announced data length does not fit the payload
};
// Where a status block payload carries data: the 3A 42 mark at payload
// offset 2, or else at 4, followed by the data's 2-byte length.
BlockData findStatusBlockData(const Bytes& payload, std::size_t* offset, std::size_t* length);

// The ESC/POS firmware text: from after the last 5F to the next 00, at least
// one byte. False while it is not complete.
bool findEscPosFirmware(const std::uint8_t* bytes, std::size_t n, std::size_t* start, std::size_t* length);

// Whether the bytes hold a whole print-end counter reply with a counter that
// is not 0.
bool isEscPosEndReply(const std::uint8_t* bytes, std::size_t n);

// The button security time-out from the 7-byte channel 1 DIP-switch reply:
// ms, 0 for none, -1 when the bytes are no such reply.
int buttonSecurityTimeoutFromReply(const std::uint8_t* reply, std::size_t n, std::uint32_t ioTimeoutMillis);

}  // namespace printer
