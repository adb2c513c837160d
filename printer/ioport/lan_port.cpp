/*
 * Routes each call to one of two tables of function pointers, picked by the kind stored in the
 * handle. OpenPort settles the kind from the settings and creates the handle; later calls look the
 * table up afresh, so the kind must not change while the port is open. A null handle, an unknown
 * kind or an empty table entry ends in a fixed answer instead of a call. For status calls the
 * transport fills a level 2 record, which is then converted to the caller's level. A ClosePort
 * that returns 1 ends the handle's life.
 */
#include "printer/ioport/lan_port.h"

#include <strings.h>

#include <string>
#include <string_view>

#include "printer/ioport/lan_socket.h"
#include "printer/ioport/lan_transport.h"
#include "printer/ioport/printer_status.h"

namespace printer {

namespace {

std::string_view trim(std::string_view piece) {
  constexpr std::string_view space = " \t\r\n\v\f";
  const std::size_t first = piece.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  const std::size_t last = piece.find_last_not_of(space);
  return piece.substr(first, last - first + 1);
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Splits the settings at "|", "," and ";": whether a piece names a portable
// printer, and the other pieces joined by ";".
bool cleanSettings(const char* settings, std::string* cleaned) {
  bool portable = false;
  std::string_view rest = settings ? settings : "";
  bool first = true;
  for (;;) {
    const std::size_t cut = rest.find_first_of("|,;");
    const std::string_view piece = trim(rest.substr(0, cut));
    // The whole trimmed piece has to match, in any case: " MINI " selects the portable transport,
    // while "minimal" is kept as an ordinary piece.
    if (equalsNoCase(piece, "mini") || equalsNoCase(piece, "portable")) {
      portable = true;
    } else {
      // Empty pieces are kept, so the separator depends on first and not on whether cleaned is
      // empty: "mini; 9100||n" becomes "9100;;n", and ";n" stays ";n".
      if (!first) *cleaned += ';';
      *cleaned += piece;
      first = false;
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return portable;
}

const LanTransport* transportOf(LanTransportKind kind) {
  switch (kind) {
    case LanTransportKind::Standard: return &kStandardLanTransport;
    case LanTransportKind::Portable: return &kPortableLanTransport;
  }
  // Reached when the handle's number is neither enumerator; callers then treat the operation as
  // missing.
  return nullptr;
}

// The handle's operation, or null when the handle, its kind or the
// operation is missing.
template <typename Operation>
Operation operationOf(const LanPortHandle* handle, Operation LanTransport::*entry) {
  if (handle == nullptr) return nullptr;
  const LanTransport* transport = transportOf(handle->kind);
  return transport ? transport->*entry : nullptr;
}

// Calls the handle's operation, or answers unsupported without one.
template <typename Result, typename Operation, typename... Args>
Result dispatch(LanPortHandle* handle, Operation LanTransport::*entry, Result unsupported, Args... args) {
  // Arguments go on as given: null buffers or count pointers are not checked here, so that is up
  // to the transport.
  const Operation operation = operationOf(handle, entry);
  return operation ? operation(handle, args...) : unsupported;
}

// Runs a status operation into a level 2 record and writes the caller's
// level only when it succeeded.
int withLevel2(LanPortHandle* handle, int (*LanTransport::*entry)(LanPortHandle*, VuvaPrinterStatus_2*),
               void* status, std::uint32_t level) {
  const auto operation = operationOf(handle, entry);
  // Checked before the operation runs, so a begin or end without a record to fill fails without
  // reaching the transport.
  if (operation == nullptr || status == nullptr) return 0;
  VuvaPrinterStatus_2 local{};
  if (!operation(handle, &local)) return 0;
  ConvertPrinterStatus(&local, status, level);
  return 1;
}

}  // namespace

LanPortHandle* OpenPort(const char* portName, const char* portSettings, std::uint32_t ioTimeoutMillis,
                        std::uint32_t emulation) {
  if (portName == nullptr || !matchLanPortName(portName)) return nullptr;
  std::string cleaned;
  const bool portable = cleanSettings(portSettings, &cleaned);
  auto* handle = new LanPortHandle;
  handle->kind = portable ? LanTransportKind::Portable : LanTransportKind::Standard;
  // The transport gets the settings both as given and cleaned. The cleaned text belongs to this
  // call's local string, so a transport must copy what it wants to keep after open returns.
  // Missing settings are passed as one blank, not as null.
  const LanOpenSettings settings{portSettings ? portSettings : " ", cleaned.c_str()};
  const auto open = operationOf(handle, &LanTransport::open);
  // The handle already carries its kind here, since the lookup needs it. After a failed open only
  // the handle is deleted and close is not called, so open has to release whatever it acquired
  // itself.
  if (open == nullptr || !open(handle, portName, settings, ioTimeoutMillis, static_cast<LanEmulation>(emulation))) {
    delete handle;
    return nullptr;
  }
  return handle;
}

int ClosePort(LanPortHandle* handle) {
  const auto close = operationOf(handle, &LanTransport::close);
  if (close == nullptr) return 0;
  // The transport closes first because it reaches its context through the handle; deleting the
  // handle first would leave it a dangling pointer.
  close(handle);
  delete handle;
  return 1;
}

int ReadPort(LanPortHandle* handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count) {
  return dispatch(handle, &LanTransport::read, 0, buffer, size, count);
}

int ReadPortWithin(LanPortHandle* handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count,
                   std::uint32_t waitMillis) {
  return dispatch(handle, &LanTransport::readWithin, 0, buffer, size, count, waitMillis);
}

int WritePort(LanPortHandle* handle, const std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count) {
  return dispatch(handle, &LanTransport::write, 0, buffer, size, count);
}

int GetOnlineStatus(LanPortHandle* handle, std::uint32_t* online) {
  return dispatch(handle, &LanTransport::getOnlineStatus, 0, online);
}

int GetParsedStatusEx(LanPortHandle* handle, void* status, std::uint32_t level) {
  return withLevel2(handle, &LanTransport::getParsedStatus, status, level);
}

int RetrieveFirmwareInformation(LanPortHandle* handle) {
  return dispatch(handle, &LanTransport::retrieveFirmwareInformation, 0);
}

int RetrieveDipSwitchInformation(LanPortHandle* handle) {
  return dispatch(handle, &LanTransport::retrieveDipSwitchInformation, 0);
}

int BeginCheckedBlockEx(LanPortHandle* handle, void* status, std::uint32_t level) {
  return withLevel2(handle, &LanTransport::beginCheckedBlock, status, level);
}

int EndCheckedBlockEx(LanPortHandle* handle, void* status, std::uint32_t level) {
  return withLevel2(handle, &LanTransport::endCheckedBlock, status, level);
}

const char* GetFirmwareInformation(LanPortHandle* handle) {
  // The cast gives the template its result type; a bare nullptr would deduce std::nullptr_t
  // instead of a text pointer.
  return dispatch(handle, &LanTransport::getFirmwareInformation, static_cast<const char*>(nullptr));
}

const Bytes* GetDipSwitchInformation(LanPortHandle* handle, std::uint32_t channel) {
  return dispatch(handle, &LanTransport::getDipSwitchInformation, static_cast<const Bytes*>(nullptr),
                  channel == 1 ? 1U : 2U);
}

int retrieveButtonSecurityTimeout(LanPortHandle* handle) {
  // The fallback is -1 because 0 is a real answer here, a unit without a time-out.
  return dispatch(handle, &LanTransport::retrieveButtonSecurityTimeout, -1);
}

std::uint32_t GetEndCheckedBlockTimeoutMillis(LanPortHandle* handle) {
  return dispatch(handle, &LanTransport::getEndCheckedBlockTimeoutMillis, 0U);
}

void SetEndCheckedBlockTimeoutMillis(LanPortHandle* handle, std::uint32_t millis) {
  // Looks the operation up directly because dispatch has to return a value and a setter has none;
  // without an operation the call does nothing.
  if (const auto set = operationOf(handle, &LanTransport::setEndCheckedBlockTimeoutMillis)) set(handle, millis);
}

int IsUSBSharing(LanPortHandle* handle) { return dispatch(handle, &LanTransport::isUSBSharing, 0); }

int IsVezIder(LanPortHandle* handle) { return dispatch(handle, &LanTransport::isVezIder, 0); }

}  // namespace printer
