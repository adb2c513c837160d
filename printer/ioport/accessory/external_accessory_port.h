#pragma once
// The accessory session port: the bytes of a "BT:" port (a standard
// printer, or a portable printer driven with Vuva commands) over an
// accessory session, with the status, firmware, DIP-switch and checked-block
// protocols of Vuva and ESC/POS printers, the RA-VezIder cash drawer unit's
// button security, and the commands that make the printer's Bluetooth
// module drop the link. `BluetoothPort` is this port for "BT:" names;
// `USBPort` (usb_port.h) derives from it.
//
// Failures are results (NO, none, -1); three fixed PortException reasons
// are raised: "Native WritePort failed", "GetParsedStatus detected bluetooth
// disconnection" and "[beginCheckedBlock] Failed to set data cancel timeout".
// Limits count whole seconds on the platform clock. The port expects one
// operation at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printer/ioport/accessory/accessory_connection.h"
#include "printer/ioport/port_transports.h"

namespace printer {

class ExternalAccessoryPort : public AccessoryTransport {
 public:
  // emulation: 1 Vuva commands, 2 ESC/POS. Nothing is opened yet. A port
  // made on the main thread starts its loop thread.
  ExternalAccessoryPort(std::string portName, std::string portSettings, std::uint32_t timeout, int emulation);
  ~ExternalAccessoryPort() override;
  ExternalAccessoryPort(const ExternalAccessoryPort&) = delete;
  ExternalAccessoryPort& operator=(const ExternalAccessoryPort&) = delete;

  bool open() override;
  void close() override;
  bool isConnected() override;

  int write(const std::uint8_t* bytes, std::size_t length) override;
  int write(const Bytes& data) { return write(data.data(), data.size()); }
  // Goes on until all bytes are taken or the I/O time-out passes.
  int writeWithRetry(const std::uint8_t* bytes, std::size_t length);
  int writeWithRetry(const Bytes& data) { return writeWithRetry(data.data(), data.size()); }
  std::optional<Bytes> read(std::uint64_t count) override;

  bool getParsedStatus(VuvaPrinterStatus_2* status, std::uint32_t level) override;
  bool getOnlineStatus(bool* online);
  bool beginCheckedBlock(VuvaPrinterStatus_2* status, std::uint32_t level) override;
  bool endCheckedBlock(VuvaPrinterStatus_2* status, std::uint32_t level) override;

  bool retrieveFirmwareInformation() override;
  bool retrieveFirmwareInformation2() override;
  bool retrieveESCPOSFirmwareInformation();
  std::string firmwareInformation() const override { return firmwareInformation_; }
  bool retrieveDipSwitchInformation() override;
  // The 2-byte DIP text of channel 1 or 2, or none.
  std::optional<Bytes> retrieveDipSwitchInformation(std::uint8_t channel);
  std::vector<Bytes> dipSwitchInformation() const override { return dipSwitchInformation_; }

  bool isVezIder() const override { return isVezIder_; }
  bool startDataCancel() override;
  std::int64_t retrieveButtonSecurityTimeout() override;
  std::int64_t dataTimeoutSeconds() const override { return dataTimeoutSeconds_; }
  void setDataTimeoutSeconds(std::int64_t seconds) { dataTimeoutSeconds_ = seconds; }
  std::uint32_t endCheckedBlockTimeoutMillis() const override { return endCheckedBlockTimeoutMillis_; }
  void setEndCheckedBlockTimeoutMillis(std::uint32_t millis) override { endCheckedBlockTimeoutMillis_ = millis; }

  bool disconnect() override;
  bool enterATMode();
  bool disconnectBluetoothConnection();
  // The module's reply to a setting request: "\r\nERROR\r\n", "\r\nOK\r\n"
  // without a title, else the title and settingLength characters after it
  // (all that follows it when 0); none when nothing fits in time.
  std::optional<std::string> getPrinterResponseWithSettingTitle(const std::optional<std::string>& settingTitle,
                                                                int settingLength, int timeoutMillis);

  virtual double secShortInterval() const { return 0.1; }
  virtual double secInterval() const { return 0.2; }

  const std::string& portName() const { return portName_; }
  const std::string& portSettings() const { return portSettings_; }
  std::uint32_t timeout() const { return timeout_; }
  int p_emulation() const { return p_emulation_; }
  bool stopThread71() const { return connection_.stopThread71(); }
  const std::shared_ptr<platform::Thread>& thread71() const { return connection_.thread71(); }
  std::optional<bool> result71() const { return result71_; }

 protected:
  // The accessory the open takes, or null.
  virtual std::shared_ptr<platform::EAAccessory> chooseAccessory();
  // Whether the chosen accessory is a RA-VezIder.
  virtual bool marksVezIder(const platform::EAAccessory& accessory) const;

 private:
  bool openSteps();
  bool escPos() const { return p_emulation_ == 2; }
  bool vuvaStatus(VuvaPrinterStatus_2* status);
  bool escPosStatus(VuvaPrinterStatus_2* status);
  // finished: the begin ends here (an offline printer).
  bool vuvaBegin(VuvaPrinterStatus_2* status, bool* finished);
  bool escPosBegin(VuvaPrinterStatus_2* status);
  bool vuvaEnd(VuvaPrinterStatus_2* status, const TimeOfDay& start);
  bool escPosEnd(VuvaPrinterStatus_2* status, const TimeOfDay& start);
  // Polls the status until done() holds for a successful read (true) or
  // the I/O time-out passes (false); an offline printer gives
  // *offline = true when offlineEnds.
  bool pollStatus(VuvaPrinterStatus_2* status, const std::function<bool(const VuvaPrinterStatus_2&)>& done,
                  bool offlineEnds, bool* offline);
  // Gathers reads since a request until found() takes the bytes or the
  // I/O time-out passes.
  bool gather(std::size_t readCount, double pause, const std::function<bool(const Bytes&)>& found);
  // One byte from the printer within the limit, or none.
  std::optional<std::uint8_t> waitByte(const TimeOfDay& start, std::uint32_t limitMillis);
  bool writeAll(const Bytes& bytes) { return writeWithRetry(bytes) == static_cast<int>(bytes.size()); }

  const std::string portName_;
  const std::string portSettings_;
  const std::uint32_t timeout_;
  const int p_emulation_;
  bool isVezIder_ = false;
  std::uint32_t endCheckedBlockTimeoutMillis_;
  std::int64_t dataTimeoutSeconds_;
  std::string firmwareInformation_;
  std::vector<Bytes> dipSwitchInformation_;
  std::optional<bool> result71_;
  AccessoryConnection connection_;
};

// What the Bluetooth module's bytes gathered since a setting request
// answer: incomplete (read on), or complete with the answer, which may be
// none (see getPrinterResponseWithSettingTitle).
struct ModuleReply {
  bool complete;
  std::optional<std::string> answer;
};
ModuleReply searchModuleReply(std::string_view text, const std::optional<std::string>& settingTitle,
                              int settingLength);

// The port of "BT:" names: the accessory session port as it is.
class BluetoothPort final : public ExternalAccessoryPort {
 public:
  using ExternalAccessoryPort::ExternalAccessoryPort;
};

}  // namespace printer
