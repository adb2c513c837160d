/*
 * Exchanges settings with a Bluetooth module as request and reply frames over a port that open
 * must have obtained first. A load asks for one setting at a time, fills the copy and lists the
 * codes the module answered with a text. An apply walks that list, sends each value from the copy,
 * waits for its answer and finishes with a store command. The list ties the two together: a
 * setting the module did not report is not written, and an apply without a list makes one first.
 */
#include "printer/ioport/bluetooth_settings/vuva_bluetooth_manager.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/log.h"
#include "printer/ioport/facade/da_zera.h"
#include "printer/ioport/port_exception.h"

namespace printer {

namespace {

using Code = VUVABluetoothRequestCode;

// Each read request gets this limit for itself, while an apply shares one limit among all its
// writes and replies.
constexpr std::uint32_t kLimitSeconds = 10;
// A read reply is gathered in this much room; one that outgrows it fails.
constexpr std::size_t kReplyRoom = 256;
// Small reads let the reply search run again after at most four new bytes.
constexpr std::size_t kReadChunk = 4;
constexpr auto kPause = std::chrono::milliseconds(200);

// The order of a load, and so of an apply.
constexpr Code kLoadOrder[] = {Code::DeviceName,  Code::IOSPortName,         Code::AutoConnect,   Code::Security,
                               Code::PinCode,     Code::DiscoveryPermission, Code::DiagnosticMode};

void logException(const char* prefix, const PortException& e) { platform::log(std::string(prefix) + e.reason()); }

}  // namespace

// Capabilities start as NotSupported, and a load raises those the module answers with a text.
VUVABluetoothManager::VUVABluetoothManager(std::string portName)
    : BluetoothSettingCopy(std::move(portName), "", BluetoothSettingCapability::NotSupported) {}

// Releases the port even if the owner did not call close. Inside a destructor the call reaches
// this class's own close.
VUVABluetoothManager::~VUVABluetoothManager() { close(); }

// Slot 4 belongs to no request code, so a load leaves it alone. DiagnosticMode leaves the switch
// by break and takes slot 7, which gives every path a slot to return.
BluetoothSettingCapability& VUVABluetoothManager::capabilityOf(Code code) {
  switch (code) {
    case Code::DeviceName: return capabilities_[0];
    case Code::IOSPortName: return capabilities_[1];
    case Code::AutoConnect: return capabilities_[2];
    case Code::Security: return capabilities_[3];
    case Code::PinCode: return capabilities_[5];
    case Code::DiscoveryPermission: return capabilities_[6];
    case Code::DiagnosticMode: break;
  }
  return capabilities_[7];
}

// A second call keeps the port already held. Exceptions of any type from getPort end as false, not
// only PortException.
bool VUVABluetoothManager::open() {
  if (opened_) return true;
  try {
    p_port = DAZera::getPort(portName_, std::string("Portable"), 10000);
  } catch (...) {
    p_port.reset();
  }
  if (!p_port) return false;
  opened_ = true;
  return true;
}

void VUVABluetoothManager::close() {
  if (p_port) DAZera::releasePort(p_port);
  opened_ = false;
}

// Continues after a short write from the offset reached: if 6 of 10 bytes go out, the next call
// sends 4 from offset 6. The limit is checked only while bytes remain, so a write that completes
// late still counts. Callers must have checked p_port.
bool VUVABluetoothManager::writeAll(const Bytes& bytes, const TimeOfDay& start) {
  std::size_t written = 0;
  try {
    while (written < bytes.size()) {
      written += p_port->writePort(bytes.data(), bytes.size(), static_cast<std::uint32_t>(written),
                                   static_cast<std::uint32_t>(bytes.size() - written));
      if (written < bytes.size() && moreWholeSecondsThan(start, kLimitSeconds)) return false;
    }
  } catch (const PortException& e) {
    logException("writePort failure. ", e);
    return false;
  }
  return true;
}

// Sends one read request and gathers bytes until a reply to that code is found. The result is a
// text for a setting's value or a number for an answer without one; nothing means a port failure,
// a malformed reply or the time limit.
std::optional<BluetoothSettingValue> VUVABluetoothManager::readSettingWithRequest(Code request, PortError*) {
  if (!p_port) {
    platform::log("p_port == null");
    return std::nullopt;
  }
  const TimeOfDay start = timeOfDay();
  if (!writeAll(moduleReadRequest(request), start)) return std::nullopt;
  std::uint8_t reply[kReplyRoom];
  std::size_t gathered = 0;
  for (;;) {
    // Short reads can leave less room than one chunk: with 254 bytes gathered, only 2 are asked
    // for.
    const std::size_t room = kReplyRoom - gathered;
    if (room == 0) return std::nullopt;
    std::uint32_t n = 0;
    try {
      n = p_port->readPort(reply, sizeof reply, static_cast<std::uint32_t>(gathered),
                           static_cast<std::uint32_t>(std::min(room, kReadChunk)));
    } catch (const PortException& e) {
      logException("readPort failure: ", e);
      return std::nullopt;
    }
    gathered += n;
    bool malformed = false;
    // The whole buffer is searched each time, so a reply split over several reads is found once
    // its last part arrives.
    if (auto value = findModuleReadReply(reply, gathered, request, &malformed)) return value;
    if (malformed) return std::nullopt;
    if (moreWholeSecondsThan(start, kLimitSeconds)) return std::nullopt;
    // Pauses only when nothing came, so bytes already waiting are read without delay.
    if (n == 0) platform::sleepFor(kPause);
  }
}

bool VUVABluetoothManager::loadSettingWithUpdateSetting(bool update) {
  if (!opened_) return false;
  // Starts an empty list, so codes from an earlier load do not appear twice.
  supportedFunctions_.emplace();
  for (const Code code : kLoadOrder) {
    const std::optional<BluetoothSettingValue> value = readSettingWithRequest(code, nullptr);
    if (!value) return false;
    // A number means the setting has no value to load. It stays off the list, so apply will not
    // write it, and the load goes on with the next code.
    if (const auto* number = std::get_if<std::int32_t>(&*value)) {
      if (*number == 0) capabilityOf(code) = BluetoothSettingCapability::NotSupported;
      continue;
    }
    const std::string& text = std::get<std::string>(*value);
    capabilityOf(code) = BluetoothSettingCapability::Supported;
    supportedFunctions_->push_back(static_cast<std::uint8_t>(code));
    // Without update only the capabilities and the list change. apply relies on this: its own load
    // must not overwrite the values it is about to write.
    if (!update) continue;
    switch (code) {
      case Code::DeviceName: deviceName_ = text; break;
      case Code::IOSPortName: iOSPortName_ = text; break;
      case Code::AutoConnect: autoConnect_ = text == "0"; break;
      case Code::Security:
        security_ = text == "3" ? BluetoothSecurityType::PINCode : BluetoothSecurityType::SSP;
        break;
      // A PIN code from the module is not kept, so apply skips it until a caller sets a new one.
      case Code::PinCode: pinCode_.reset(); break;
      case Code::DiscoveryPermission: discoveryPermission_ = text == "0"; break;
      case Code::DiagnosticMode: bluetoothDiagnosticMode_ = text == "0"; break;
    }
  }
  return true;
}

// Mirrors the mapping of a load: a flag read as "0" becomes true and goes out as '0' again, and
// PIN Code is '3' in both directions.
std::optional<Bytes> VUVABluetoothManager::writeNumberConfigurationCommandWithRequest(Code request) const {
  auto flag = [](bool yes) -> std::uint8_t { return yes ? '0' : '1'; };
  switch (request) {
    case Code::AutoConnect: return moduleNumberWrite(request, flag(autoConnect_));
    case Code::Security:
      return moduleNumberWrite(request, security_ == BluetoothSecurityType::PINCode ? '3' : '1');
    case Code::DiscoveryPermission: return moduleNumberWrite(request, flag(discoveryPermission_));
    case Code::DiagnosticMode: return moduleNumberWrite(request, flag(bluetoothDiagnosticMode_));
    default: return std::nullopt;
  }
}

// Limits are 1 to 16 for names and 4 to 16 for the PIN code, each with its own character set. A
// text that does not fit gives nothing, which makes apply fail.
std::optional<Bytes> VUVABluetoothManager::writeStringConfigurationCommandWithRequest(Code request) const {
  const std::string* text = nullptr;
  const char* allowed = kModuleNameChars;
  std::size_t shortest = 1;
  switch (request) {
    case Code::DeviceName: text = &deviceName_; break;
    case Code::IOSPortName: text = &iOSPortName_; break;
    case Code::PinCode:
      if (!pinCode_) return std::nullopt;
      text = &*pinCode_;
      allowed = kModulePinChars;
      shortest = 4;
      break;
    default: return std::nullopt;
  }
  if (!moduleTextFits(*text, allowed, shortest, 16)) return std::nullopt;
  return moduleTextWrite(request, *text);
}

std::optional<std::uint8_t> VUVABluetoothManager::waitWriteReply(const TimeOfDay& start) {
  std::uint8_t reply[kReplyRoom];
  std::size_t gathered = 0;
  for (;;) {
    std::uint32_t n = 0;
    try {
      // Full: keep the last three bytes, a reply's beginning may be there.
      if (gathered == kReplyRoom) {
        // Bytes 253 to 255 move to 0 to 2, and reading goes on at offset 3.
        std::memmove(reply, reply + gathered - 3, 3);
        gathered = 3;
      }
      n = p_port->readPort(reply, sizeof reply, static_cast<std::uint32_t>(gathered),
                           static_cast<std::uint32_t>(std::min(kReplyRoom - gathered, kReadChunk)));
    } catch (const PortException& e) {
      logException("readPort failure: ", e);
      return std::nullopt;
    }
    gathered += n;
    if (auto r = findModuleWriteReply(reply, gathered)) return r;
    if (moreWholeSecondsThan(start, kLimitSeconds)) return std::nullopt;
    platform::sleepFor(kPause);
  }
}

bool VUVABluetoothManager::apply() {
  if (!p_port) {
    platform::log("p_port == nil");
    return false;
  }
  if (!opened_) return false;
  // A load that fails here leaves only part of the list: nothing is written.
  if (!supportedFunctions_ && !loadSettingWithUpdateSetting(false)) return false;
  // Taken after any load, so loading time does not count against the writes.
  const TimeOfDay start = timeOfDay();
  bool wrote = false;
  for (const std::uint8_t c : *supportedFunctions_) {
    const auto code = static_cast<Code>(c);
    std::optional<Bytes> command;
    switch (code) {
      case Code::DeviceName:
      case Code::IOSPortName: command = writeStringConfigurationCommandWithRequest(code); break;
      case Code::PinCode:
        if (!pinCode_) {
          platform::log("pincode is nil");
          continue;
        }
        command = writeStringConfigurationCommandWithRequest(code);
        break;
      default: command = writeNumberConfigurationCommandWithRequest(code); break;
    }
    // Settings earlier in the list have already been sent by now, but the store command has not.
    if (!command) return false;
    if (!writeAll(*command, start)) return false;
    wrote = true;
    const std::optional<std::uint8_t> r = waitWriteReply(start);
    if (!r) return false;
    // Only '0' lets the apply go on. '1' and '2' end it without a log line, any other byte with
    // one.
    if (*r == '0') continue;
    if (*r != '1' && *r != '2') {
      char line[40];
      std::snprintf(line, sizeof line, "Unknown response 0x%02x", *r);
      platform::log(line);
    }
    return false;
  }
  // Nothing was sent, for example when the list holds only a PIN code that is not set, so there is
  // nothing to store.
  if (!wrote) return true;
  if (!writeAll(moduleStoreCommand(), start)) return false;
  try {
    VuvaPrinterStatus_2 status{};
    // The status itself is not looked at; only an exception here turns the result into false.
    p_port->getParsedStatus(&status, 2);
  } catch (const PortException&) {
    return false;
  }
  return true;
}

std::string VUVABluetoothManager::description() const {
  std::string d = describedHead("VUVABluetoothManager");
  d += "\nAuto connect: " + std::string(yesNo(autoConnect_));
  d += "\n  Security: " + std::string(security_ == BluetoothSecurityType::SSP ? "SSP" : "PIN Code");
  d += "\n  Pairing Permission: " + std::string(yesNo(pairingPermission()));
  // The PIN code goes through maskedPinCode, not into the text directly, since descriptions may
  // end up in logs.
  d += "\n  PIN Code: " + maskedPinCode(pinCode_);
  d += "\n  Discovery Permission: " + std::string(yesNo(discoveryPermission_));
  d += "\n  Bluetooth Diagnostic Mode: " + std::string(yesNo(bluetoothDiagnosticMode_));
  d += "\n}";
  return d;
}

}  // namespace printer
