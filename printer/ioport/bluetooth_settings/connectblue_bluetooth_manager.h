#pragma once
// The settings of the AT-command Bluetooth module, over the printer's port
// opened with empty settings. open switches the module into its command
// mode (a second of silence, "///", two more seconds, then "AT*AILBA?");
// close sends "AT*ADDM" to put it back into data mode, even after a failed
// entry, since a module left in command mode stops printing.
//
// Each AT command is written whole within 10 s and its reply waited for up
// to 10 s; what was already waiting before a command is read away first,
// so that a late reply cannot answer the next one. A write succeeds only on
// a reply of exactly "\r\nOK\r\n".
//
// Security comes in three numberings: the property (BluetoothSecurityType),
// the module code of the get and change operations (0 Disable, 1 PIN Code,
// 2 SSP) and the code on the wire ("*AGSM:" 1, 2 or 4).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "printer/ioport/bluetooth_settings/bluetooth_setting_copy.h"
#include "printer/ioport/port_transports.h"

namespace printer {

class DAZera;

// The module code of the get and change operations.
enum class ConnectBlueSecurityCode : std::int32_t {
  Disable = 0,
  PINCode = 1,
  SSP = 2,
};

// One row of the security table: the three numberings of one mode.
struct ConnectBlueSecurity {
  BluetoothSecurityType type;
  ConnectBlueSecurityCode code;
  char wire;  // the "*AGSM:" digit and the digit written by AT*AGSM=
};
std::optional<ConnectBlueSecurity> connectBlueSecurityOf(BluetoothSecurityType type);
std::optional<ConnectBlueSecurity> connectBlueSecurityOf(ConnectBlueSecurityCode code);
std::optional<ConnectBlueSecurity> connectBlueSecurityOfWire(char wire);

class CONNECTBLUEBluetoothManager final : public BluetoothSettingCopy {
 public:
  static constexpr const char* kDefaultName = "Rodo Ziruzavev";

  explicit CONNECTBLUEBluetoothManager(std::string portName);
  ~CONNECTBLUEBluetoothManager() override;
  CONNECTBLUEBluetoothManager(const CONNECTBLUEBluetoothManager&) = delete;
  CONNECTBLUEBluetoothManager& operator=(const CONNECTBLUEBluetoothManager&) = delete;

  bool open() override;
  // Reads the device name, iOS port name, auto connection, security and
  // pairing permission (the flag is not used: the copy is always set). A
  // failed read closes the manager.
  bool loadSettingWithUpdateSetting(bool update) override;
  // Validates the copy, then writes it setting by setting.
  bool apply() override;
  void close() override;
  BluetoothSecurityType security() const override;
  // SSP and PIN Code also set the pairing permission.
  void setSecurity(BluetoothSecurityType security) override;
  bool pairingPermission() const override;
  // With SSP or PIN Code the permission stays YES.
  void setPairingPermission(bool on) override;
  // Always YES; the setters keep a value nothing reads, and apply never
  // writes them.
  bool discoveryPermission() const override { return true; }
  bool bluetoothDiagnosticMode() const override { return true; }

  bool connectToPrinter(const std::string& portName);
  // Bytes written within timeout / 1000 whole seconds, with 200 µs pauses;
  // -1 without a port, 0 when it is not connected.
  int writeAndRetryData(const std::uint8_t* data, int length, int timeout);
  bool enterATMode();
  // The module's reply (moduleResponse in connectblue_replies.h), waited for
  // up to the time-out (at least 1 s); nothing past it ("timeout occurred.")
  // or for a reply without its title or too short.
  std::optional<std::string> getPrinterResponseWithSettingTitle(const std::optional<std::string>& title,
                                                                int settingLength, int timeoutMillis);

  bool getDeviceName(std::string& name);
  bool getiAPName(std::string& name);
  bool getAutoConnectionSetting(bool& on);
  bool getSecuritySetting(ConnectBlueSecurityCode& code);
  bool getPairingPermissionSetting(bool& on);
  bool changeDeviceName(const std::string& name);
  bool changeiAPName(const std::string& name);
  bool changeAutoConnectionSetting(bool on);
  bool changeSecuritySetting(ConnectBlueSecurityCode code);
  bool changePairingPermissionSetting(bool on);
  bool changePinCode(const std::string& code);
  bool changeToDataMode();

  // The error out values are never set.
  bool validateDeviceName(const std::optional<std::string>& name, PortError* error) const;
  bool validateIOSPortName(const std::optional<std::string>& name, PortError* error) const;
  bool validateAutoConnect(bool on, PortError* error) const;
  bool validateSecurity(BluetoothSecurityType security, PortError* error) const;
  bool validatePinCode(const std::optional<std::string>& code, PortError* error) const;
  // Letters, digits, the other characters of the name set and the line
  // feed; nothing outside ASCII.
  static bool validateNameChars(const std::string& text);
  // Letters, digits and the line feed.
  static bool validatePinCodeChars(const std::string& text);

  std::string description() const override;

 private:
  // Writes one AT command whole (after reading away what waits) and asks
  // its reply.
  std::optional<std::string> command(const std::string& line, const std::optional<std::string>& title,
                                     int settingLength);
  // A write command: true on exactly "\r\nOK\r\n". sent: whether it went
  // out whole.
  bool writeCommand(const std::string& line, bool* sent = nullptr);
  void discardWaiting();
  // The module's current iOS port name value (after the title, up to the
  // line end).
  std::optional<std::string> currentIAPValue();

  std::shared_ptr<DAZera> p_port;
  bool pairingPermission_ = true;
  BluetoothSecurityType security_ = BluetoothSecurityType::SSP;
  mutable std::mutex setterLock_;
};

}  // namespace printer
