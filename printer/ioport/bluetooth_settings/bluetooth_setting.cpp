/*
 * Turns setting values into the text that descriptions show; a PIN code is reduced to whether one
 * is set.
 */
#include "printer/ioport/bluetooth_settings/bluetooth_setting.h"

#include <cstdio>

namespace printer {

std::optional<std::string> securityTypeName(BluetoothSecurityType type) {
  switch (type) {
    case BluetoothSecurityType::Disable: return "Disable";
    case BluetoothSecurityType::SSP: return "SSP";
    case BluetoothSecurityType::PINCode: return "PIN Code";
  }
  // Reached when a number without an enumerator was cast to the type; the caller picks its own
  // fallback.
  return std::nullopt;
}

std::string maskedPinCode(const std::optional<std::string>& code) { return code ? "(set)" : "(none)"; }

const char* yesNo(bool flag) { return flag ? "YES" : "NO"; }

std::string describedObject(const char* className, const void* object) {
  char pointer[32];
  std::snprintf(pointer, sizeof pointer, "%p", object);
  return std::string("<") + className + ": " + pointer + ">";
}

}  // namespace printer
