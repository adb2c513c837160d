#pragma once
// The standard LAN transport: desktop Vuva and ESC/POS printers. Print data
// goes to TCP port 9100; the status comes from the automatic status blocks on
// that connection or from a second connection to port 9101. Data the printer
// returns arrives inside status blocks and is read through a framed read.

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>

#include "printer/commands/types.h"
#include "printer/ioport/lan_port_handle.h"
#include "printer/ioport/printer_status.h"

namespace printer {

struct TcpPortContext {
  std::uint32_t keepNagle = 0;
  std::uint32_t keepAlive = 0;
  std::uint32_t fixedPort = 0;
  sockaddr_in printerAddress{};
  int socket = -1;
  std::uint32_t ioTimeoutMillis = 0;
  std::uint32_t endCheckedBlockTimeoutMillis = 0;
  std::uint32_t payloadOffset = 0;
  std::optional<Bytes> payload;
  std::uint32_t payloadRemaining = 0;
  VuvaPrinterStatus_2 lastStatus{};
  StatusPortKind statusPortKind = StatusPortKind::None;
  LanEmulation emulation = LanEmulation::Vuva;
  std::uint32_t rad143Flag = 0;
  std::optional<std::string> firmware;
  std::optional<Bytes> dipSwitch1;
  std::optional<Bytes> dipSwitch2;
  std::uint32_t vezIderFlag = 0;
};

// The context of a kind 0 handle, or null.
TcpPortContext* tcpContext(LanPortHandle* handle);

int TCPopenPort(LanPortHandle* handle, const char* portName, const char* portSettings, std::uint32_t ioTimeoutMillis,
                LanEmulation emulation);
int TCPgetSocket(LanPortHandle* handle);
int TCPConnectPrintPort(TcpPortContext* context);
int getPortNumber(const char* portSettings);
int TCPmatchPortName(const char* portName);
int TCPwritePort(LanPortHandle* handle, const std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count);
int TCPwriteSocket(LanPortHandle* handle, const std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count);
int TCPreadPort(LanPortHandle* handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count);
int TCPreadSocket(LanPortHandle* handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count);
// The framed read, waiting at most waitMillis for a status block to begin:
// none is 1 with a count of 0, and the connection stays. A block that has
// begun is read whole within the I/O time-out; a byte that cannot begin one
// fails the read and closes the connection at once.
int TCPreadPortWithin(LanPortHandle* handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count,
                      std::uint32_t waitMillis);
int TCPgetParsedStatus(LanPortHandle* handle, VuvaPrinterStatus_2* status);
int TCPgetParsedStatus2(LanPortHandle* handle, VuvaPrinterStatus_2* status, std::uint32_t timeoutMillis);
int TCPgetOnlineStatus(LanPortHandle* handle, std::uint32_t* online);
void TCPgracefulClose(int socket);
int TCPClosePort(LanPortHandle* handle);
const char* TCPgetFirmwareInformation(LanPortHandle* handle);
const Bytes* TCPgetDipSwitchInformation(LanPortHandle* handle, std::uint32_t channel);
std::uint32_t TCPgetEndCheckedBlockTimeoutMillis(LanPortHandle* handle);
void TCPsetEndCheckedBlockTimeoutMillis(LanPortHandle* handle, std::uint32_t millis);
int TCPisUSBSharing(LanPortHandle* handle);
int TCPisVezIder(LanPortHandle* handle);

// Checked block and printer information.
int TCPbeginCheckedBlock(LanPortHandle* handle, VuvaPrinterStatus_2* status);
int TCPendCheckedBlock(LanPortHandle* handle, VuvaPrinterStatus_2* status);
int TCPretrieveFirmwareInformation(LanPortHandle* handle);
int TCPretrieveVuvaFirmwareInformation(LanPortHandle* handle);
int TCPretrieveESCPOSFirmwareInformation(LanPortHandle* handle);
int TCPretrieveDipSwitchInformation(LanPortHandle* handle);
int TCPretrieveDipSwitchformationWithCannel(LanPortHandle* handle, std::uint32_t channel);
int TCPretrieveButtonSecurityTimeout(LanPortHandle* handle);

// Reads one whole status block (and its extension, when announced) from the
// print connection within the deadline. On any failure the connection is
// closed and 0 returned. payload, when given, receives the extension bytes.
int TCPreadStatusBlock(TcpPortContext* context, VuvaPrinterStatus_2* status, Bytes* payload,
                       std::uint32_t timeoutMillis);

}  // namespace printer
