#pragma once
// Senders for native callers: each writes a finished command buffer to a
// printer and answers true or false; a failure is told to the user in an
// alert with one "OK" button instead of to the caller:
//   "Fail to Open Port" (empty message)   no port, or none opened by name
//   "Printer Error" with
//     "Printer is offline (BeginCheckedBlock)"  offline as the block began
//     "Write port timed out"                    bytes left after 30 s
//     "Printer is offline (endCheckedBlock)"    offline as the block ended
//     "Write port timed out (PortException)"    the port failed
// A success shows nothing.
//
// Two of them use a port the caller opened (and neither opens nor releases
// it); two open one by name for the job and release it on every path, the
// alert coming only after the release. sendCommands runs the job in a checked
// block (bridge/checked_write.h) and looks at the offline flag after its
// begin and its end; sendCommandsDoNotCheckCondition only reads the status
// before and after the write and looks at neither, so it answers true for an
// offline printer that took every byte. A write time-out leaves the checked
// block unended. An exception other than a PortException is not caught: it
// reaches the caller, after the release of a port opened by name.
//
// The senders run on the caller's thread and block it for the whole job: up
// to about a minute (30 s of writing, and up to 30 s more for the end of the
// checked block). Only the alert goes to the main queue, and the result comes
// back without waiting for it. Never call them on the main thread: while they
// hold it, no result reaches the page, no alert is shown, and the device
// monitor cannot open or close its port.

#include <cstdint>
#include <optional>
#include <string>

#include "bridge/port_registry.h"
#include "printer/commands/types.h"
#include "printer/ioport/facade/da_zera.h"

namespace bridge {

class Communication {
 public:
  // On the caller's open port; null is no port.
  static bool sendCommands(const printer::Bytes& commands, printer::DAZera* port);
  static bool sendCommandsDoNotCheckCondition(const printer::Bytes& commands, printer::DAZera* port);

  // On a port opened by name and settings with the time-out in milliseconds
  // (registryTimeoutMillis), released before the answer.
  static bool sendCommands(const printer::Bytes& commands, const std::optional<std::string>& portName,
                           const std::optional<std::string>& portSettings, std::int64_t timeout);
  static bool sendCommandsDoNotCheckCondition(const printer::Bytes& commands,
                                              const std::optional<std::string>& portName,
                                              const std::optional<std::string>& portSettings, std::int64_t timeout);

  // The time-out as the registry takes it: 4294967295 and above become
  // 4294967295, anything smaller keeps its low 32 bits (the registry then
  // raises it to at least 10000).
  static std::uint32_t registryTimeoutMillis(std::int64_t timeout);

  // Where the by-name forms open and release their ports: the facade's
  // registry until a test installs another (an incomplete one restores the
  // facade's). Returns the one replaced.
  static PortRegistry setPortRegistry(PortRegistry registry);
};

}  // namespace bridge
