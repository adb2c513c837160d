#pragma once
// The settings facade: it picks the module manager by a device type and
// forwards every operation to it. Without a manager (a device type of no
// module) every operation does nothing and answers false, nothing or 0.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "printer/commands/types.h"
#include "printer/ioport/bluetooth_settings/bluetooth_setting.h"

namespace printer {

class RZBluetoothManager {
 public:
  // Nothing, with the log line "<name> is not bluetooth port name.", unless
  // the name begins with "bt:" or "ble:" in any case. Device types 1 and 3
  // make the AT-command module's manager, 2 the maker's.
  static std::unique_ptr<RZBluetoothManager> initWithPortName(const std::string& portName, std::int32_t deviceType);

  bool open();
  // Loads the settings into the copy.
  bool loadSetting();
  bool apply();
  void close();
  std::string portName() const;
  bool opened() const;
  std::int32_t deviceType() const { return deviceType_; }
  // The manager forwarded to; null for a device type of no module.
  VUVABluetoothSetting* manager() const { return p_manager.get(); }

  std::string deviceName() const;
  void setDeviceName(const std::string& name);
  std::string iOSPortName() const;
  void setIOSPortName(const std::string& name);
  bool autoConnect() const;
  void setAutoConnect(bool on);
  BluetoothSecurityType security() const;
  void setSecurity(BluetoothSecurityType security);
  bool pairingPermission() const;
  void setPairingPermission(bool on);
  std::optional<std::string> pinCode() const;
  void setPinCode(const std::optional<std::string>& code);
  bool discoveryPermission() const;
  void setDiscoveryPermission(bool on);
  bool bluetoothDiagnosticMode() const;
  void setBluetoothDiagnosticMode(bool on);

  BluetoothSettingCapability deviceNameCapability() const;
  BluetoothSettingCapability iOSPortNameCapability() const;
  BluetoothSettingCapability autoConnectCapability() const;
  BluetoothSettingCapability securityTypeCapability() const;
  BluetoothSettingCapability pairingPermissionCapability() const;
  BluetoothSettingCapability pinCodeCapability() const;
  BluetoothSettingCapability discoveryPermissionCapability() const;
  BluetoothSettingCapability bluetoothDiagnosticModeCapability() const;

 private:
  RZBluetoothManager(std::unique_ptr<VUVABluetoothSetting> manager, std::int32_t deviceType)
      : p_manager(std::move(manager)), deviceType_(deviceType) {}

  std::unique_ptr<VUVABluetoothSetting> p_manager;
  std::int32_t deviceType_;
};

class RZBluetoothManagerFactory {
 public:
  // Emulations 2, 4 and 6 have the AT-command module (device type 1), every
  // other one the maker's (device type 2).
  static std::unique_ptr<RZBluetoothManager> getManager(const std::string& portName, LumbraExtEmulation emulation);
};

}  // namespace printer
