#pragma once
// Reading and changing the settings of a printer's Bluetooth module. A
// manager opens its own port to the printer through the port facade
// (DAZera), loads the module's settings into its copy, lets the caller change
// the copy through the properties, and writes the copy to the module with
// apply. Failures are false, nothing or 0 with a log line; nothing here
// throws.
//
// Two kinds of module: the printer maker's own, set with ESC FS & commands
// (VUVABluetoothManager), and the AT-command module
// (CONNECTBLUEBluetoothManager). RZBluetoothManager picks one by a device
// type and forwards to it.
//
// A manager works on its caller's thread; one caller at a time.

#include <cstdint>
#include <optional>
#include <string>

namespace printer {

enum class BluetoothSecurityType : std::int32_t {
  Disable = 0,
  SSP = 1,
  PINCode = 2,
};
// "Disable", "SSP" or "PIN Code"; nothing for a number outside the table.
std::optional<std::string> securityTypeName(BluetoothSecurityType type);

enum class BluetoothSettingCapability : std::int32_t {
  Supported = 0,
  NotSupported = 1,
};

enum class BluetoothManagerDeviceType : std::int32_t {
  ConnectBlue = 1,
  Vuva = 2,
  ConnectBlue3 = 3,
};

// A setting of the maker's module, by the ASCII character that names it.
enum class VUVABluetoothRequestCode : std::uint8_t {
  PinCode = '1',
  DeviceName = '2',
  Security = '3',
  IOSPortName = '4',
  AutoConnect = '5',
  DiscoveryPermission = '9',
  DiagnosticMode = ':',
};

class VUVABluetoothSetting {
 public:
  virtual ~VUVABluetoothSetting() = default;

  virtual bool open() = 0;
  // update false: only the capabilities (and what the module supports).
  virtual bool loadSettingWithUpdateSetting(bool update) = 0;
  virtual bool apply() = 0;
  virtual void close() = 0;
  virtual const std::string& portName() const = 0;
  virtual bool opened() const = 0;

  // The copy; the setters change only the copy, apply writes it.
  virtual std::string deviceName() const = 0;
  virtual void setDeviceName(const std::string& name) = 0;
  virtual std::string iOSPortName() const = 0;
  virtual void setIOSPortName(const std::string& name) = 0;
  virtual bool autoConnect() const = 0;
  virtual void setAutoConnect(bool on) = 0;
  virtual BluetoothSecurityType security() const = 0;
  virtual void setSecurity(BluetoothSecurityType security) = 0;
  virtual bool pairingPermission() const = 0;
  virtual void setPairingPermission(bool on) = 0;
  virtual std::optional<std::string> pinCode() const = 0;
  virtual void setPinCode(const std::optional<std::string>& code) = 0;
  virtual bool discoveryPermission() const = 0;
  virtual void setDiscoveryPermission(bool on) = 0;
  virtual bool bluetoothDiagnosticMode() const = 0;
  virtual void setBluetoothDiagnosticMode(bool on) = 0;

  virtual BluetoothSettingCapability deviceNameCapability() const = 0;
  virtual BluetoothSettingCapability iOSPortNameCapability() const = 0;
  virtual BluetoothSettingCapability autoConnectCapability() const = 0;
  virtual BluetoothSettingCapability securityTypeCapability() const = 0;
  virtual BluetoothSettingCapability pairingPermissionCapability() const = 0;
  virtual BluetoothSettingCapability pinCodeCapability() const = 0;
  virtual BluetoothSettingCapability discoveryPermissionCapability() const = 0;
  virtual BluetoothSettingCapability bluetoothDiagnosticModeCapability() const = 0;

  virtual std::string description() const = 0;
};

// What a description shows in the place of a PIN code: only whether one is
// set.
std::string maskedPinCode(const std::optional<std::string>& code);
// "YES" or "NO".
const char* yesNo(bool flag);
// "<Class: 0x...>" as a description begins.
std::string describedObject(const char* className, const void* object);

}  // namespace printer
