/*
 * Turns a failed step of the port's work into a PortException: callers hand raiseWiFi a reason and
 * the operation's name, while the one constant that is already a whole sentence goes straight to
 * the exception.
 */
#pragma once
// The reasons the negotiated LAN port raises. Each is said of an operation:
// raiseWiFi("Failed to write data", "writePort") raises "Failed to write
// data in writePort.".

#include <string>

#include "printer/ioport/port_exception.h"

namespace printer {

// Never returns, so callers need no else: receiveOrClose casts a length to unsigned right after
// the branch that raises on a negative one. Called inside a catch, it replaces the exception being
// handled. Neither pointer may be null, as both are made into a string.
[[noreturn]] inline void raiseWiFi(const char* reason, const char* operation) {
  throw PortException(std::string(reason) + " in " + operation + ".");
}

// Writes, reads and the status.
inline constexpr const char* kFailedToConnect = "Failed to connect to device";
// Also raised for a null buffer or a range outside it, before anything is sent.
inline constexpr const char* kFailedToWriteData = "Failed to write data";
inline constexpr const char* kFailedToReceiveData = "Failed to receive data";
inline constexpr const char* kCouldNotInitializeUdp = "Couldn't initialize UDP socket";
// Said whole.
inline constexpr const char* kStatusByUdpTimedOut = "Couldn't get status via UDP in getParsedStatus because of timeout.";

// The checked block.
inline constexpr const char* kCouldNotGetPrinterStatus = "Couldn't get printer status";
inline constexpr const char* kPrinterIsOffline = "Printer is offline";
inline constexpr const char* kFailedToSendTimeoutQuery = "Failed to send command to get timeout value";
inline constexpr const char* kTimeoutValueTimedOut = "Failed to get timeout value by timeout";
inline constexpr const char* kFailedToSendCommands = "Failed to send commands";
inline constexpr const char* kFailedToGetPrinterStatus = "Failed to get printer status";
inline constexpr const char* kFailedToSendCommand = "Failed to send command";
// Raised when no status could be taken while waiting for the counter to read 0; a status that does
// arrive and says offline raises kPrinterIsOffline.
inline constexpr const char* kFailedBecauseOffline = "Failed because printer is offline";
inline constexpr const char* kFailedBecauseOfTimeout = "Failed because of timeout";
inline constexpr const char* kFailedToSendStartCommands = "Failed to send the start commands";
inline constexpr const char* kNoResponseByTimeout = "Failed to get a response from printer by timeout";

// Printer information.
inline constexpr const char* kDeviceIsOffline = "Device is offline";
inline constexpr const char* kFailedToSendFirmwareRequest = "Failed to send the F/W info request command";
inline constexpr const char* kFirmwareTimedOut = "Failed to get the F/W info because of timeout";
// No "Ver" in the firmware text; the next reason is for a text that ends right after it.
inline constexpr const char* kFailedToGetModelName = "Failed to get model name";
inline constexpr const char* kFailedToGetFirmwareVersion = "Failed to get F/W version";
inline constexpr const char* kFailedToGetDipSwitches = "Failed to get dip switch information";

}  // namespace printer
