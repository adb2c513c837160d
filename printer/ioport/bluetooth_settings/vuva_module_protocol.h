#pragma once
// The wire of the printer maker's Bluetooth module (ESC FS &):
//
//   read request   1B 1C 26 52 n
//   read reply     1B 1C 26 52 n v ... 00   (v 00: not supported, 01: no
//                                            value, else the value text)
//   number write   1B 1C 26 53 n 01 00 v
//   text write     1B 1C 26 53 n L0 L1 text (L: its length, low byte first)
//   write reply    1B 1C 26 r               ('0' accepted, '1' or '2' refused)
//   store          1B 1C 26 57

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "printer/commands/types.h"
#include "printer/ioport/bluetooth_settings/bluetooth_setting.h"

namespace printer {

// What a read gives: the number 0 (not supported), the number 1 (no value)
// or the value text.
using BluetoothSettingValue = std::variant<std::int32_t, std::string>;

Bytes moduleReadRequest(VUVABluetoothRequestCode code);
Bytes moduleNumberWrite(VUVABluetoothRequestCode code, std::uint8_t value);
Bytes moduleTextWrite(VUVABluetoothRequestCode code, const std::string& text);
Bytes moduleStoreCommand();

// The characters a device name (and an iOS port name) may hold, and those of
// a PIN code.
inline constexpr char kModuleNameChars[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz;:!?#$%&,.@_-= /*+~^[{(]})|\\";
inline constexpr char kModulePinChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// Whether text has min to max characters, each one of allowed.
bool moduleTextFits(const std::string& text, const char* allowed, std::size_t min, std::size_t max);

// Looks for the reply to a read of code in the bytes gathered so far. Not
// complete yet: nothing, with *malformed false. A complete reply whose value
// is no UTF-8 text: nothing, with *malformed true.
std::optional<BluetoothSettingValue> findModuleReadReply(const std::uint8_t* bytes, std::size_t length,
                                                         VUVABluetoothRequestCode code, bool* malformed);
// The byte r of the first write reply 1B 1C 26 r in the bytes, or nothing.
std::optional<std::uint8_t> findModuleWriteReply(const std::uint8_t* bytes, std::size_t length);

}  // namespace printer
