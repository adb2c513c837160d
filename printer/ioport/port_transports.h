#pragma once
// What the port facade calls on each transport that is not the LAN port API:
// the accessory session port (Bluetooth and USB), the portable Bluetooth
// port and the Bluetooth LE port. Each interface holds exactly the
// operations the facade dispatches to; the ports themselves offer more.
//
// The facade makes its transports through replaceable factories, so that a
// transport can be swapped for a test double. A factory that is empty means
// the transport is not available in this build; the facade then gives no
// port for that interface.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "printer/commands/types.h"
#include "printer/ioport/printer_status.h"

namespace printer {

class WiFiPort;
struct PortInfo;

// The error an operation reports beside its result: the error a Bluetooth LE
// operation gives, and the error object of the port facade's error forms.
struct PortError {
  long code = 0;
  std::string description;    // what failed
  std::string domain;         // who reports it
  std::string failureReason;  // why: the reason of the port exception
};

// An accessory session port: `BluetoothPort` for "BT:" names of standard
// printers and of portable printers with Vuva commands, `USBPort` for "USB:".
class AccessoryTransport {
 public:
  virtual ~AccessoryTransport() = default;

  virtual bool open() = 0;
  virtual void close() = 0;
  virtual bool isConnected() = 0;

  // Bytes taken, 0 when the session has no room, -1 on error.
  virtual int write(const std::uint8_t* bytes, std::size_t length) = 0;
  // Up to count bytes available now (possibly none), or nothing on error.
  virtual std::optional<Bytes> read(std::uint64_t count) = 0;

  virtual bool getParsedStatus(VuvaPrinterStatus_2* status, std::uint32_t level) = 0;
  virtual bool beginCheckedBlock(VuvaPrinterStatus_2* status, std::uint32_t level) = 0;
  virtual bool endCheckedBlock(VuvaPrinterStatus_2* status, std::uint32_t level) = 0;

  virtual bool retrieveFirmwareInformation() = 0;
  virtual bool retrieveFirmwareInformation2() = 0;
  virtual std::string firmwareInformation() const = 0;
  virtual bool retrieveDipSwitchInformation() = 0;
  // The two 2-byte replies (channel 1, channel 2) of the last DIP read.
  virtual std::vector<Bytes> dipSwitchInformation() const = 0;

  virtual bool isVezIder() const = 0;
  virtual bool startDataCancel() = 0;
  // Milliseconds, -1 on failure.
  virtual std::int64_t retrieveButtonSecurityTimeout() = 0;
  // 0 to 255, or -1 when the settings give none.
  virtual std::int64_t dataTimeoutSeconds() const = 0;
  virtual std::uint32_t endCheckedBlockTimeoutMillis() const = 0;
  virtual void setEndCheckedBlockTimeoutMillis(std::uint32_t millis) = 0;

  // Makes the printer's Bluetooth module drop the link.
  virtual bool disconnect() = 0;
};

// The portable Bluetooth port of ESC/POS printers.
class WBluetoothTransport {
 public:
  virtual ~WBluetoothTransport() = default;

  virtual bool open() = 0;
  virtual void close() = 0;
  virtual bool isConnected() = 0;

  // Bytes taken, or -1 on error.
  virtual int write(const std::uint8_t* bytes, std::size_t length) = 0;
  // At most count bytes, or nothing.
  virtual std::optional<Bytes> read(std::uint64_t count) = 0;

  virtual bool getParsedStatus(VuvaPrinterStatus_2* status, std::uint32_t level) = 0;
  virtual bool getParsedStatus(VuvaPrinterStatus_2* status, std::uint32_t level, std::uint32_t timeoutSec) = 0;
  virtual bool beginCheckedBlock() = 0;
  virtual bool endCheckedBlock() = 0;
  virtual void setEndCheckedBlockTimeoutMillis(std::uint32_t millis) = 0;

  virtual bool retrieveFirmwareInformation() = 0;
  virtual std::string firmwareInformation() const = 0;
  virtual bool retrieveDipSwitchInformation() = 0;
};

// The Bluetooth LE port of portable Vuva printers.
class BLETransport {
 public:
  virtual ~BLETransport() = default;

  // name: the port name after its 4-character prefix.
  virtual bool openWithName(const std::string& name, std::uint32_t timeoutSec, PortError* error) = 0;
  virtual void close() = 0;
  virtual bool connected() = 0;

  // Bytes sent; 0 or less is a failure.
  virtual long sendData(const std::uint8_t* bytes, std::size_t length, PortError* error) = 0;
  // The bytes received since the last call (possibly more than a caller
  // asked for; the facade keeps the surplus for the next read).
  virtual Bytes receiveDataWithError(PortError* error) = 0;

  virtual bool getParsedStatus(VuvaPrinterStatus_2* status, std::uint32_t timeoutSec, bool sendCommands) = 0;
  virtual bool beginCheckedBlock(VuvaPrinterStatus_2* status) = 0;
  virtual bool endCheckedBlock(VuvaPrinterStatus_2* status, std::uint32_t timeoutMillis) = 0;
  virtual void setEndCheckedBlockTimeoutMillis(std::uint32_t millis) = 0;

  virtual bool retrieveFirmwareInformation() = 0;
  virtual std::string firmwareInformation() const = 0;
  virtual bool retrieveDipSwitchInformation() = 0;
};

// The factories the facade makes its transports with.
struct PortTransportFactories {
  // name, settings, time-out ms, emulation (1 Vuva, 2 ESC/POS)
  using Accessory = std::function<std::unique_ptr<AccessoryTransport>(const std::string&, const std::string&,
                                                                      std::uint32_t, int)>;
  // name, settings, time-out ms
  using WBluetooth =
      std::function<std::unique_ptr<WBluetoothTransport>(const std::string&, const std::string&, std::uint32_t)>;
  using BLE = std::function<std::unique_ptr<BLETransport>()>;
  // The Bluetooth LE search: every portable printer heard within its window.
  using BLESearch = std::function<std::vector<PortInfo>()>;
  // address, time-out ms, do-Nagle, do-keep-alive; null when it cannot open.
  using WiFi = std::function<std::shared_ptr<WiFiPort>(const std::string&, std::uint32_t, bool, bool)>;

  Accessory bluetoothPort;
  Accessory usbPort;
  WBluetooth wBluetoothPort;
  BLE blePort;
  BLESearch bleSearch;
  WiFi wiFiPort;
};

}  // namespace printer
