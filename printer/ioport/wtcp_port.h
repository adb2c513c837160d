#pragma once
// The portable LAN transport: one TCP connection to port 9100 carries the
// print data, the one-byte status answers and the one-byte checked-block
// answers; there are no status blocks. Only printers that identify
// themselves as "ZA-Z3..." are accepted.

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>

#include "printer/ioport/lan_port_handle.h"
#include "printer/ioport/printer_status.h"

namespace printer {

struct PortableTcpPortContext {
  std::uint32_t keepNagle = 0;
  std::uint32_t keepAlive = 0;
  sockaddr_in printerAddress{};
  int socket = -1;
  std::uint32_t ioTimeoutMillis = 0;
  std::uint32_t endCheckedBlockTimeoutMillis = 0;
  std::optional<std::string> firmware;
};

// The commands that frame a checked block on a portable printer.
extern const std::uint8_t beginCommand[6];
extern const std::uint8_t endCommand[6];

// The context of a kind 1 handle, or null.
PortableTcpPortContext* portableContext(LanPortHandle* handle);

// Opens into handle (made kind 1): repeated connection attempts until the
// time-out, then the model check. The handle, or null.
LanPortHandle* WTCPopenPort(LanPortHandle* handle, const char* portName, const char* cleanedSettings,
                            std::uint32_t timeoutMillis);
int WTCPgetSocket(LanPortHandle* handle);
int CheckFirmware(LanPortHandle* handle);
int WTCPmatchPortName(const char* portName);
int WTCPwritePort(LanPortHandle* handle, const std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count);
int WTCPwriteSocket(LanPortHandle* handle, const std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count);
int WTCPwriteWithRetry(LanPortHandle* handle, const std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count);
int WTCPreadPort(LanPortHandle* handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count);
int WTCPreadSocket(LanPortHandle* handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count);
// As WTCPreadPort, waiting at most waitMillis for bytes: none is 1 with a
// count of 0, and the connection stays.
int WTCPreadPortWithin(LanPortHandle* handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count,
                       std::uint32_t waitMillis);
int WTCPgetParsedStatus(LanPortHandle* handle, VuvaPrinterStatus_2* status);
int WTCPgetOnlineStatus(LanPortHandle* handle, std::uint32_t* online);
int WTCPbeginCheckedBlock(LanPortHandle* handle, VuvaPrinterStatus_2* status);
int WTCPendCheckedBlock(LanPortHandle* handle, VuvaPrinterStatus_2* status);
void WTCPgracefulClose(int socket);
int WTCPClosePort(LanPortHandle* handle);
const char* WTCPgetFirmwareInformation(LanPortHandle* handle);
std::uint32_t WTCPgetEndCheckedBlockTimeoutMillis(LanPortHandle* handle);
void WTCPsetEndCheckedBlockTimeoutMillis(LanPortHandle* handle, std::uint32_t millis);

// The firmware text of an identification answer: the answer without its
// last two bytes (up to a NUL), when it begins with "ZA-Z3". False for any
// other printer.
bool parsePortableIdentification(const std::uint8_t* answer, std::size_t n, std::string* firmware);

// The record of a one-byte portable status answer.
void decodePortableStatus(std::uint8_t answer, VuvaPrinterStatus_2* status);
// Whether a byte is a checked-block answer (0x26 or 0x27).
inline bool isPortableBlockAnswer(std::uint8_t b) { return (b & 0xFE) == 0x26; }

}  // namespace printer
