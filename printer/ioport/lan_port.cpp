#include "printer/ioport/lan_port.h"

#include <strings.h>

#include <string>
#include <string_view>

#include "printer/ioport/printer_status.h"
#include "printer/ioport/tcp_port.h"
#include "printer/ioport/wtcp_port.h"

namespace printer {

namespace {

constexpr std::uint32_t kStandard = 0;
constexpr std::uint32_t kPortable = 1;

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
    if (equalsNoCase(piece, "mini") || equalsNoCase(piece, "portable")) {
      portable = true;
    } else {
      if (!first) *cleaned += ';';
      *cleaned += piece;
      first = false;
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return portable;
}

// Runs a status operation into a level 2 record and writes the caller's
// level only when it succeeded.
template <typename Operation>
int withLevel2(void* status, std::uint32_t level, Operation run) {
  if (status == nullptr) return 0;
  VuvaPrinterStatus_2 local{};
  if (!run(&local)) return 0;
  ConvertPrinterStatus(&local, status, level);
  return 1;
}

}  // namespace

LanPortHandle* OpenPort(const char* portName, const char* portSettings, std::uint32_t ioTimeoutMillis,
                        std::uint32_t emulation) {
  if (portName == nullptr) return nullptr;
  std::string cleaned;
  const bool portable = cleanSettings(portSettings, &cleaned);
  auto* handle = new LanPortHandle;
  bool opened = false;
  if (TCPmatchPortName(portName)) {
    if (portable) {
      handle->kind = kPortable;
      opened = WTCPopenPort(handle, portName, cleaned.c_str(), ioTimeoutMillis) != nullptr;
    } else {
      handle->kind = kStandard;
      opened = TCPopenPort(handle, portName, portSettings ? portSettings : " ", ioTimeoutMillis, emulation) == 1;
    }
  }
  if (!opened) {
    delete handle;
    return nullptr;
  }
  return handle;
}

int ClosePort(LanPortHandle* handle) {
  if (handle == nullptr) return 0;
  if (handle->kind == kStandard) {
    TCPClosePort(handle);
  } else if (handle->kind == kPortable) {
    WTCPClosePort(handle);
  } else {
    return 0;
  }
  delete handle;
  return 1;
}

int ReadPort(LanPortHandle* handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count) {
  if (handle && handle->kind == kStandard) return TCPreadPort(handle, buffer, size, count);
  if (handle && handle->kind == kPortable) return WTCPreadPort(handle, buffer, size, count);
  return 0;
}

int ReadPortWithin(LanPortHandle* handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count,
                   std::uint32_t waitMillis) {
  if (handle && handle->kind == kStandard) return TCPreadPortWithin(handle, buffer, size, count, waitMillis);
  if (handle && handle->kind == kPortable) return WTCPreadPortWithin(handle, buffer, size, count, waitMillis);
  return 0;
}

int WritePort(LanPortHandle* handle, const std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count) {
  if (handle && handle->kind == kStandard) return TCPwritePort(handle, buffer, size, count);
  if (handle && handle->kind == kPortable) return WTCPwritePort(handle, buffer, size, count);
  return 0;
}

int GetOnlineStatus(LanPortHandle* handle, std::uint32_t* online) {
  if (handle && handle->kind == kStandard) return TCPgetOnlineStatus(handle, online);
  if (handle && handle->kind == kPortable) return WTCPgetOnlineStatus(handle, online);
  return 0;
}

int GetParsedStatusEx(LanPortHandle* handle, void* status, std::uint32_t level) {
  if (handle == nullptr) return 0;
  if (handle->kind == kPortable) {
    return withLevel2(status, level, [&](VuvaPrinterStatus_2* s) { return WTCPgetParsedStatus(handle, s); });
  }
  if (handle->kind != kStandard) return 0;
  return withLevel2(status, level, [&](VuvaPrinterStatus_2* s) { return TCPgetParsedStatus(handle, s); });
}

int RetrieveFirmwareInformation(LanPortHandle* handle) {
  if (handle && handle->kind == kStandard) return TCPretrieveFirmwareInformation(handle);
  // The portable open has read it already.
  if (handle && handle->kind == kPortable) return 1;
  return 0;
}

int RetrieveDipSwitchInformation(LanPortHandle* handle) {
  if (handle && handle->kind == kStandard) return TCPretrieveDipSwitchInformation(handle);
  return 0;
}

int BeginCheckedBlockEx(LanPortHandle* handle, void* status, std::uint32_t level) {
  if (handle == nullptr) return 0;
  if (handle->kind == kPortable) {
    return withLevel2(status, level, [&](VuvaPrinterStatus_2* s) { return WTCPbeginCheckedBlock(handle, s); });
  }
  if (handle->kind != kStandard) return 0;
  return withLevel2(status, level, [&](VuvaPrinterStatus_2* s) { return TCPbeginCheckedBlock(handle, s); });
}

int EndCheckedBlockEx(LanPortHandle* handle, void* status, std::uint32_t level) {
  if (handle == nullptr) return 0;
  if (handle->kind == kPortable) {
    return withLevel2(status, level, [&](VuvaPrinterStatus_2* s) { return WTCPendCheckedBlock(handle, s); });
  }
  if (handle->kind != kStandard) return 0;
  return withLevel2(status, level, [&](VuvaPrinterStatus_2* s) { return TCPendCheckedBlock(handle, s); });
}

const char* GetFirmwareInformation(LanPortHandle* handle) {
  if (handle && handle->kind == kStandard) return TCPgetFirmwareInformation(handle);
  if (handle && handle->kind == kPortable) return WTCPgetFirmwareInformation(handle);
  return nullptr;
}

const Bytes* GetDipSwitchInformation(LanPortHandle* handle, std::uint32_t channel) {
  if (handle && handle->kind == kStandard) return TCPgetDipSwitchInformation(handle, channel == 1 ? 1 : 2);
  return nullptr;
}

int retrieveButtonSecurityTimeout(LanPortHandle* handle) {
  if (handle == nullptr) return -1;
  if (handle->kind == kStandard) return TCPretrieveButtonSecurityTimeout(handle);
  return handle->kind == kPortable ? 0 : -1;
}

std::uint32_t GetEndCheckedBlockTimeoutMillis(LanPortHandle* handle) {
  if (handle && handle->kind == kStandard) return TCPgetEndCheckedBlockTimeoutMillis(handle);
  if (handle && handle->kind == kPortable) return WTCPgetEndCheckedBlockTimeoutMillis(handle);
  return 0;
}

void SetEndCheckedBlockTimeoutMillis(LanPortHandle* handle, std::uint32_t millis) {
  if (handle && handle->kind == kStandard) TCPsetEndCheckedBlockTimeoutMillis(handle, millis);
  if (handle && handle->kind == kPortable) WTCPsetEndCheckedBlockTimeoutMillis(handle, millis);
}

int IsUSBSharing(LanPortHandle* handle) {
  if (handle && handle->kind == kStandard) return TCPisUSBSharing(handle);
  return 0;
}

int IsVezIder(LanPortHandle* handle) {
  if (handle && handle->kind == kStandard) return TCPisVezIder(handle);
  return 0;
}

}  // namespace printer
