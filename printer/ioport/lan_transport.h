#pragma once
// The operations of one LAN transport, as the LAN port API dispatches them.
// Each transport defines its table in its own file. An entry left empty is
// an operation the transport does not have: the API then gives its "not
// supported" answer (0, null or nothing; -1 for the button security
// time-out).

#include <cstdint>

#include "printer/commands/types.h"
#include "printer/ioport/lan_port_handle.h"
#include "printer/ioport/printer_status.h"

namespace printer {

// The settings text as the caller gave it (" " for none) and as OpenPort
// cleaned it (the portable pieces taken out).
struct LanOpenSettings {
  const char* given;
  const char* cleaned;
};

struct LanTransport {
  // Opens into a handle whose kind is already set: 1, or 0 with nothing
  // left to free.
  int (*open)(LanPortHandle* handle, const char* portName, const LanOpenSettings& settings,
              std::uint32_t ioTimeoutMillis, LanEmulation emulation) = nullptr;
  // Closes the connection and frees the context.
  int (*close)(LanPortHandle* handle) = nullptr;
  int (*read)(LanPortHandle* handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count) = nullptr;
  // The read, waiting at most waitMillis for bytes to begin (ReadPortWithin).
  int (*readWithin)(LanPortHandle* handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count,
                    std::uint32_t waitMillis) = nullptr;
  int (*write)(LanPortHandle* handle, const std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count) = nullptr;
  int (*getOnlineStatus)(LanPortHandle* handle, std::uint32_t* online) = nullptr;
  // The status operations fill a level 2 record; the API converts it.
  int (*getParsedStatus)(LanPortHandle* handle, VuvaPrinterStatus_2* status) = nullptr;
  int (*beginCheckedBlock)(LanPortHandle* handle, VuvaPrinterStatus_2* status) = nullptr;
  int (*endCheckedBlock)(LanPortHandle* handle, VuvaPrinterStatus_2* status) = nullptr;
  int (*retrieveFirmwareInformation)(LanPortHandle* handle) = nullptr;
  int (*retrieveDipSwitchInformation)(LanPortHandle* handle) = nullptr;
  const char* (*getFirmwareInformation)(LanPortHandle* handle) = nullptr;
  // channel: 1, or 2 for any other channel the caller asked for.
  const Bytes* (*getDipSwitchInformation)(LanPortHandle* handle, std::uint32_t channel) = nullptr;
  int (*retrieveButtonSecurityTimeout)(LanPortHandle* handle) = nullptr;
  std::uint32_t (*getEndCheckedBlockTimeoutMillis)(LanPortHandle* handle) = nullptr;
  void (*setEndCheckedBlockTimeoutMillis)(LanPortHandle* handle, std::uint32_t millis) = nullptr;
  int (*isUSBSharing)(LanPortHandle* handle) = nullptr;
  int (*isVezIder)(LanPortHandle* handle) = nullptr;
};

// The standard LAN transport (tcp_port.cpp).
extern const LanTransport kStandardLanTransport;
// The portable LAN transport (wtcp_port.cpp).
extern const LanTransport kPortableLanTransport;

}  // namespace printer
