#pragma once
// The copy of the settings both module managers keep: the values the
// setters last set (or the last load read), the port name, whether the
// manager is open and the capabilities of the last load. Each manager adds
// the settings its module treats in its own way.

#include <optional>
#include <string>
#include <utility>

#include "printer/ioport/bluetooth_settings/bluetooth_setting.h"

namespace printer {

class BluetoothSettingCopy : public VUVABluetoothSetting {
 public:
  const std::string& portName() const override { return portName_; }
  bool opened() const override { return opened_; }

  std::string deviceName() const override { return deviceName_; }
  void setDeviceName(const std::string& name) override { deviceName_ = name; }
  std::string iOSPortName() const override { return iOSPortName_; }
  void setIOSPortName(const std::string& name) override { iOSPortName_ = name; }
  bool autoConnect() const override { return autoConnect_; }
  void setAutoConnect(bool on) override { autoConnect_ = on; }
  std::optional<std::string> pinCode() const override { return pinCode_; }
  void setPinCode(const std::optional<std::string>& code) override { pinCode_ = code; }
  void setDiscoveryPermission(bool on) override { discoveryPermission_ = on; }
  void setBluetoothDiagnosticMode(bool on) override { bluetoothDiagnosticMode_ = on; }

  BluetoothSettingCapability deviceNameCapability() const override { return capabilities_[0]; }
  BluetoothSettingCapability iOSPortNameCapability() const override { return capabilities_[1]; }
  BluetoothSettingCapability autoConnectCapability() const override { return capabilities_[2]; }
  BluetoothSettingCapability securityTypeCapability() const override { return capabilities_[3]; }
  BluetoothSettingCapability pairingPermissionCapability() const override { return capabilities_[4]; }
  BluetoothSettingCapability pinCodeCapability() const override { return capabilities_[5]; }
  BluetoothSettingCapability discoveryPermissionCapability() const override { return capabilities_[6]; }
  BluetoothSettingCapability bluetoothDiagnosticModeCapability() const override { return capabilities_[7]; }

 protected:
  BluetoothSettingCopy(std::string portName, std::string defaultName, BluetoothSettingCapability capability)
      : portName_(std::move(portName)), deviceName_(defaultName), iOSPortName_(std::move(defaultName)) {
    for (auto& c : capabilities_) c = capability;
  }

  // The opening of a description: the object, its port name, whether it is
  // open and the two names.
  std::string describedHead(const char* className) const {
    std::string d = describedObject(className, this);
    d += " {\n  portName: " + portName_;
    d += "\n  opened: " + std::string(yesNo(opened_));
    d += "\n  Device Name: " + deviceName_;
    d += "\n  iOS Port Name: " + iOSPortName_;
    return d;
  }

  bool opened_ = false;
  bool autoConnect_ = true;
  bool discoveryPermission_ = true;
  bool bluetoothDiagnosticMode_ = true;
  BluetoothSettingCapability capabilities_[8];
  std::string portName_;
  std::string deviceName_;
  std::string iOSPortName_;
  std::optional<std::string> pinCode_;
};

}  // namespace printer
