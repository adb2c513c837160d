#pragma once
// The settings of the printer maker's Bluetooth module, over a port opened
// with the settings "Portable" (vuva_module_protocol.h has the wire). Every
// wait counts whole seconds of the clock: 10 s for each read, and 10 s for
// the whole of an apply.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "printer/ioport/bluetooth_settings/bluetooth_setting_copy.h"
#include "printer/ioport/bluetooth_settings/vuva_module_protocol.h"
#include "printer/ioport/port_transports.h"
#include "printer/ioport/printer_status.h"

namespace printer {

class DAZera;

class VUVABluetoothManager final : public BluetoothSettingCopy {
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
  BluetoothSecurityType security() const override { return security_; }
  void setSecurity(BluetoothSecurityType security) override { security_ = security; }
  // Always YES, whatever was set.
  bool pairingPermission() const override { return true; }
  void setPairingPermission(bool on) override { pairingPermission_ = on; }
  bool discoveryPermission() const override { return discoveryPermission_; }
  bool bluetoothDiagnosticMode() const override { return bluetoothDiagnosticMode_; }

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
  bool pairingPermission_ = true;
  BluetoothSecurityType security_ = BluetoothSecurityType::Disable;
  std::optional<std::vector<std::uint8_t>> supportedFunctions_;
};

}  // namespace printer
