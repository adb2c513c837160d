#pragma once
// The LAN port API: plain functions over a handle that selects the standard
// LAN transport (kind 0) or the portable one (kind 1). Every function returns
// 1 for success and 0 for failure unless said otherwise, and never throws.

#include <cstdint>

#include "printer/commands/types.h"
#include "printer/ioport/lan_port_handle.h"

namespace printer {

// Opens a printer by its "TCP:" or "tcp:" name. Settings holding the piece
// "mini" or "portable" select the portable transport; emulation is a
// LanEmulation number. Null on failure.
LanPortHandle* OpenPort(const char* portName, const char* portSettings, std::uint32_t ioTimeoutMillis,
                        std::uint32_t emulation);
// Closes the transport and frees the handle; 0 for a null handle or an
// unknown kind (then nothing is freed).
int ClosePort(LanPortHandle* handle);

int ReadPort(LanPortHandle* handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count);
// As ReadPort, but nothing within waitMillis is success with a count of 0
// and keeps the connection. What has begun to arrive is read whole within
// the I/O time-out; on the standard transport a byte that cannot begin a
// status block fails the read and closes the connection at once.
int ReadPortWithin(LanPortHandle* handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count,
                   std::uint32_t waitMillis);
int WritePort(LanPortHandle* handle, const std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count);
int GetOnlineStatus(LanPortHandle* handle, std::uint32_t* online);
// status points to the record of the level (0, 1 or 2).
int GetParsedStatusEx(LanPortHandle* handle, void* status, std::uint32_t level);
int RetrieveFirmwareInformation(LanPortHandle* handle);
int RetrieveDipSwitchInformation(LanPortHandle* handle);
int BeginCheckedBlockEx(LanPortHandle* handle, void* status, std::uint32_t level);
int EndCheckedBlockEx(LanPortHandle* handle, void* status, std::uint32_t level);
// The firmware text held by the transport (owned by it), or null.
const char* GetFirmwareInformation(LanPortHandle* handle);
// The DIP text of channel 1, or of channel 2 for any other channel (owned by
// the transport; it starts with the channel digit), or null.
const Bytes* GetDipSwitchInformation(LanPortHandle* handle, std::uint32_t channel);
// The cash drawer unit's button security time-out in ms, 0 for none, -1 on
// failure.
int retrieveButtonSecurityTimeout(LanPortHandle* handle);
std::uint32_t GetEndCheckedBlockTimeoutMillis(LanPortHandle* handle);
void SetEndCheckedBlockTimeoutMillis(LanPortHandle* handle, std::uint32_t millis);
int IsUSBSharing(LanPortHandle* handle);
int IsVezIder(LanPortHandle* handle);

}  // namespace printer
