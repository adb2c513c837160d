#pragma once
// The settings of the printer maker's Bluetooth module, over a port opened
// with the settings "Portable" (vuva_module_protocol.h has the wire). Every
// wait counts whole seconds of the clock: 10 s for each read, and 10 s for
// the whole of an apply.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "printer/ioport/bluetooth_settings/bluetooth_setting.h"
#include "printer/ioport/bluetooth_settings/vuva_module_protocol.h"
#include "printer/ioport/port_transports.h"
#include "printer/ioport/printer_status.h"

namespace printer {

class DAZera;

class VUVABluetoothManager final : public VUVABluetoothSetting {
 public:
  explicit VUVABluetoothManager(std::string portName);
  ~VUVABluetoothManager() override;
  VUVABluetoothManager(const VUVABluetoothManager&) = delete;
  VUVABluetoothManager& operator=(const VUVABluetoothManager&) = delete;

  bool open() override;
  // Asks the seven settings in the order 2, 4, 5, 3, 1, 9, ":" and notes
  // which the module supports; update also sets the copy from the answers
  // (the PIN code is never read back: the copy becomes none).
  bool loadSettingWithUpdateSetting(bool update) override;
  // Writes the supported settings, then stores them and reads the status.
  bool apply() override;
  void close() override;
  const std::string& portName() const override { return portName_; }
  bool opened() const override { return opened_; }

  std::string deviceName() const override { return deviceName_; }
  void setDeviceName(const std::string& name) override { deviceName_ = name; }
  std::string iOSPortName() const override { return iOSPortName_; }
  void setIOSPortName(const std::string& name) override { iOSPortName_ = name; }
  bool autoConnect() const override { return autoConnect_; }
  void setAutoConnect(bool on) override { autoConnect_ = on; }
  BluetoothSecurityType security() const override { return security_; }
  void setSecurity(BluetoothSecurityType security) override { security_ = security; }
  // Always YES, whatever was set.
  bool pairingPermission() const override { return true; }
  void setPairingPermission(bool on) override { pairingPermission_ = on; }
  std::optional<std::string> pinCode() const override { return pinCode_; }
  void setPinCode(const std::optional<std::string>& code) override { pinCode_ = code; }
  bool discoveryPermission() const override { return discoveryPermission_; }
  void setDiscoveryPermission(bool on) override { discoveryPermission_ = on; }
  bool bluetoothDiagnosticMode() const override { return bluetoothDiagnosticMode_; }
  void setBluetoothDiagnosticMode(bool on) override { bluetoothDiagnosticMode_ = on; }

  BluetoothSettingCapability deviceNameCapability() const override { return capabilities_[0]; }
  BluetoothSettingCapability iOSPortNameCapability() const override { return capabilities_[1]; }
  BluetoothSettingCapability autoConnectCapability() const override { return capabilities_[2]; }
  BluetoothSettingCapability securityTypeCapability() const override { return capabilities_[3]; }
  BluetoothSettingCapability pairingPermissionCapability() const override { return capabilities_[4]; }
  BluetoothSettingCapability pinCodeCapability() const override { return capabilities_[5]; }
  BluetoothSettingCapability discoveryPermissionCapability() const override { return capabilities_[6]; }
  BluetoothSettingCapability bluetoothDiagnosticModeCapability() const override { return capabilities_[7]; }

  // One setting: the number 0 (not supported), the number 1 (no value) or
  // its text; nothing on a failure. The error is not used.
  std::optional<BluetoothSettingValue> readSettingWithRequest(VUVABluetoothRequestCode request, PortError* error);
  // The write command of a setting from the copy; nothing for a value
  // outside its set or length, or a code without such a command.
  std::optional<Bytes> writeNumberConfigurationCommandWithRequest(VUVABluetoothRequestCode request) const;
  std::optional<Bytes> writeStringConfigurationCommandWithRequest(VUVABluetoothRequestCode request) const;
  // The codes the module answered with a value at the last load, in the
  // order asked; nothing before the first load.
  const std::optional<std::vector<std::uint8_t>>& supportedFunctions() const { return supportedFunctions_; }

  std::string description() const override;

 private:
  // The capability slot of a code (in the protocol's order).
  BluetoothSettingCapability& capabilityOf(VUVABluetoothRequestCode code);
  // Writes all of the bytes; false past the limit (or on an exception,
  // logged).
  bool writeAll(const Bytes& bytes, const TimeOfDay& start);
  // Waits for a write reply: its byte, or nothing past the limit (or on an
  // exception, logged).
  std::optional<std::uint8_t> waitWriteReply(const TimeOfDay& start);

  std::shared_ptr<DAZera> p_port;
  bool opened_ = false;
  bool autoConnect_ = true;
  bool pairingPermission_ = true;
  bool discoveryPermission_ = true;
  bool bluetoothDiagnosticMode_ = true;
  BluetoothSecurityType security_ = BluetoothSecurityType::Disable;
  BluetoothSettingCapability capabilities_[8];
  std::string portName_;
  std::string deviceName_;
  std::string iOSPortName_;
  std::optional<std::string> pinCode_;
  std::optional<std::vector<std::uint8_t>> supportedFunctions_;
};

}  // namespace printer
