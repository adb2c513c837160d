#pragma once
// The portable Bluetooth port: "BT:" ports of portable printers driven with
// ESC/POS. A one-byte ESC v status, and a checked block framed by the
// portable printers' begin and end commands, each end answered with 0x26 or
// 0x27. Every failure is a result; an exception during the end of a block
// is logged and passed on.

#include <cstdint>
#include <optional>
#include <string>

#include "printer/ioport/accessory/accessory_connection.h"
#include "printer/ioport/port_transports.h"

namespace printer {

class WBluetoothPort final : public WBluetoothTransport {
 public:
  // Nothing is opened yet; a port made on the main thread starts its loop
  // thread.
  WBluetoothPort(std::string portName, std::string portSettings, std::uint32_t timeout);
  ~WBluetoothPort() override;
  WBluetoothPort(const WBluetoothPort&) = delete;
  WBluetoothPort& operator=(const WBluetoothPort&) = delete;

  bool open() override;
  void close() override;
  bool isConnected() override;

  int write(const std::uint8_t* bytes, std::size_t length) override;
  std::optional<Bytes> read(std::uint64_t count) override;

  // With the I/O time-out in whole seconds plus one.
  bool getParsedStatus(VuvaPrinterStatus_2* status, std::uint32_t level) override;
  bool getParsedStatus(VuvaPrinterStatus_2* status, std::uint32_t level, std::uint32_t timeoutSec) override;
  bool getOnlineStatus(bool* online);
  bool beginCheckedBlock() override;
  bool endCheckedBlock() override;
  std::uint32_t endCheckedBlockTimeoutMillis() const { return endCheckedBlockTimeoutMillis_; }
  void setEndCheckedBlockTimeoutMillis(std::uint32_t millis) override { endCheckedBlockTimeoutMillis_ = millis; }

  bool retrieveFirmwareInformation() override;
  std::string firmwareInformation() const override { return firmwareInformation_; }
  bool retrieveDipSwitchInformation() override { return false; }

  const std::string& portName() const { return portName_; }
  const std::string& portSettings() const { return portSettings_; }
  bool stopThread71() const { return connection_.stopThread71(); }
  const std::shared_ptr<platform::Thread>& thread71() const { return connection_.thread71(); }
  std::optional<bool> result71() const { return result71_; }

 private:
  // Writes all bytes within the limit; false on an error or at the limit.
  bool sendAll(const std::uint8_t* bytes, std::size_t length, const TimeOfDay& start, std::uint32_t limitSeconds);
  // Waits for the printer's block answer within the limit.
  bool waitBlockAnswer(const TimeOfDay& start, std::uint32_t limitSeconds);
  bool endSteps();

  const std::string portName_;
  const std::string portSettings_;
  const std::uint32_t timeout_;
  std::uint32_t endCheckedBlockTimeoutMillis_;
  std::string firmwareInformation_;
  std::optional<bool> result71_;
  AccessoryConnection connection_;
};

}  // namespace printer
