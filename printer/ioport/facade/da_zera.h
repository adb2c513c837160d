#pragma once
// The one interface to a printer. A caller names the printer by a port name
// and describes it by a settings text (printer/ioport/facade/port_settings.h);
// getPort picks the transport, opens it and gives a port. Every operation of
// the port goes to that transport, and every transport failure comes back as
// a PortException with a fixed reason ("Native WritePort failed" ...). Each
// raising operation has an error form, an overload with a trailing PortError
// out-parameter, that returns 0 or nothing instead.
//
// Ports are shared: getPort gives a shared_ptr, whoever keeps the port alive
// holds a reference, and the last reference tears the port down (releasePort
// drops the caller's). Opens and teardowns are serialised on Lock, which also
// guards the set of open Bluetooth port names: at most one port per Bluetooth
// name is open in the process. A LAN port connects and closes outside Lock,
// so that one unreachable printer does not stall every other open and
// teardown.
//
// The transports other than the LAN port API are made through factories
// (printer/ioport/port_transports.h). The port keeps one set of them for the
// process: builtInTransportFactories() (facade/transport_factories.h) until a
// caller installs others with setTransportFactories. An empty factory means
// that transport is not available: opening it gives nothing and logs one line
// naming it, and a search of it finds nothing. Tests install fakes for a scope
// with ScopedTransportFactories.
//
// A port is used by one thread at a time; callers that share one see to that.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "printer/commands/types.h"
#include "printer/ioport/facade/firmware_information.h"
#include "printer/ioport/facade/port_settings.h"
#include "printer/ioport/lan_port.h"
#include "printer/ioport/port_exception.h"
#include "printer/ioport/port_transports.h"
#include "printer/ioport/printer_status.h"
#include "printer/ioport/search/port_info.h"
#include "printer/ioport/util.h"

namespace printer {

class DAZera {
 public:
  // --- The registry -------------------------------------------------------

  // Opens a port: nothing when the name is missing or unusable, the settings
  // select a transport that is not available, the Bluetooth name is already
  // open, or the transport does not open. Never throws. The time-out is
  // raised to 10000 ms; missing settings are the empty text.
  static std::shared_ptr<DAZera> getPort(const std::optional<std::string>& portName,
                                         const std::optional<std::string>& portSettings, std::uint32_t timeoutMillis);
  // Drops the caller's reference; the last one tears the port down.
  static void releasePort(std::shared_ptr<DAZera>& port);

  // "2.3.3".
  static std::string LumbraVersion();

  // Interface, device type and emulation; nothing (and the log line
  // "Unsupported Interface") for a name with an unknown prefix.
  static std::optional<PortParameters> parseParametersWithPortName(const std::optional<std::string>& portName,
                                                                   const std::optional<std::string>& portSetting);

  // Raster data for a portable ESC/POS printer: frames of up to 255 rows,
  // each 1B 58 33 width rows, the packed rows, 1B 58 32 rows. Nothing unless
  // the settings give a portable ESC/POS printer, and nothing for a width
  // outside 1..255, a negative height or an image shorter than width x
  // height bytes; height 0 gives the empty buffer.
  static std::optional<Bytes> compressRasterData(std::int32_t width, std::int32_t height, const std::uint8_t* image,
                                                 std::size_t imageLength,
                                                 const std::optional<std::string>& portSettings);
  static std::optional<Bytes> generateBitImageCommand(std::int32_t width, std::int32_t height,
                                                      const std::uint8_t* image, std::size_t imageLength,
                                                      const std::optional<std::string>& portSettings);

  // The error object of an error form: the library's domain, the code, the
  // description, and the exception's reason as the failure reason.
  static PortError composeErrorWithPortException(const PortException& exception, const std::string& description,
                                                 long code);
  static constexpr const char* kErrorDomain = "org.posnative.printer.port";

  // The transport factories in use (a copy), and installing others (an
  // empty set of slots makes every such transport unavailable); returns the
  // ones replaced.
  static PortTransportFactories transportFactories();
  static PortTransportFactories setTransportFactories(PortTransportFactories factories);

  // --- Printer search -----------------------------------------------------

  // One interface: "bt:" (the Bluetooth accessories), "usb" (USB accessories;
  // no colon needed), "tcp:" (the LAN) or "ble:" (Bluetooth LE), compared
  // without regard to case, the rest of the target ignored. Nothing for a
  // missing target, one that names no interface, and a failed search. Blocks
  // the caller for the search's time (the LAN: a little over 5 s).
  static std::optional<std::vector<PortInfo>> searchPrinter(const std::optional<std::string>& target);
  // Every interface at once, on the global queue; waits up to 10 s and leaves
  // out the searches that have not finished by then.
  static std::vector<PortInfo> searchPrinter();
  // Broadcasts the printer search request and collects the answers for a
  // little over 5 s (at most 10 s), one per MAC address, the first winning.
  // False when there is no socket or no broadcast address.
  static bool searchEthernetPrinter(std::vector<PortInfo>* array);
  // The connected accessories of the printer maker: Bluetooth ones for the
  // interface Bluetooth, USB ones for USB. False for a missing array.
  static bool searchExternalAccessoryPrinter(std::vector<PortInfo>* array, PortInterfaceType interfaceType);
  // The IPv4 broadcast address of the LAN interface in network byte order
  // (search/broadcast_address.h), 0 when there is none.
  static std::uint32_t wifiBroadcastAddress();
  // Where accessories' MAC addresses come from (nothing: their descriptions).
  static void setMACAddressSourceBlock(MACAddressSourceBlock block);

  // --- An open port -------------------------------------------------------

  virtual ~DAZera();
  DAZera(const DAZera&) = delete;
  DAZera& operator=(const DAZera&) = delete;

  const std::string& portName() const { return m_portName; }
  const std::string& portSettings() const { return m_portSettings; }
  std::uint32_t timeoutMillis() const { return m_ioTimeoutMillis; }
  PortInterfaceType interfaceType() const { return interfaceType_; }
  PortDeviceType deviceType() const { return deviceType_; }
  PortEmulation emulation() const { return p_emulation; }
  // False once a portable LAN printer's firmware turned out too old for it.
  bool checkedBlockSupport() const { return checkedBlockSupport_; }
  // The LAN port API handle, when the port runs on it.
  LanPortHandle* lanPortHandle() const { return m_port; }

  // The size bytes at buffer + offset; an offset and size outside the
  // buffer's length fail. Bytes accepted, possibly fewer than size.
  virtual std::uint32_t writePort(const std::uint8_t* buffer, std::size_t bufferLength, std::uint32_t offset,
                                  std::uint32_t size);
  std::uint32_t writePort(const std::uint8_t* buffer, std::size_t bufferLength, std::uint32_t offset,
                          std::uint32_t size, PortError* error);
  // At most size bytes into buffer + offset; their number.
  virtual std::uint32_t readPort(std::uint8_t* buffer, std::size_t bufferLength, std::uint32_t offset,
                                 std::uint32_t size);
  std::uint32_t readPort(std::uint8_t* buffer, std::size_t bufferLength, std::uint32_t offset, std::uint32_t size,
                         PortError* error);
  // As readPort, but waiting at most waitMillis for the first bytes: nothing
  // within that time gives 0 and keeps the connection (a LAN readPort would
  // wait the I/O time-out and drop it). Bytes that have begun to arrive are
  // still read whole within the I/O time-out. A transport whose read answers
  // at once is asked again every 200 ms within the window.
  virtual std::uint32_t readPortWithin(std::uint8_t* buffer, std::size_t bufferLength, std::uint32_t offset,
                                       std::uint32_t size, std::uint32_t waitMillis);
  // Fills the record of the level (0, 1 or 2; printer_status.h).
  virtual void getParsedStatus(void* status, std::uint32_t level);
  std::uint32_t getParsedStatus(void* status, std::uint32_t level, PortError* error);
  virtual bool getOnlineStatus();
  // 1 online, 0 offline or failure.
  std::uint32_t getOnlineStatus(PortError* error);
  std::uint32_t getOnlineStatusWithError(PortError* error) { return getOnlineStatus(error); }
  virtual FirmwareDictionary getFirmwareInformation();
  std::optional<FirmwareDictionary> getFirmwareInformation(PortError* error);
  // The same through an accessory port's second firmware request.
  virtual FirmwareDictionary getFirmwareInformation2();
  // "DIPSW11".."DIPSW28" -> "YES"/"NO"; only RA-VezIder units past firmware
  // 1.0 answer it.
  virtual DipSwitchDictionary getDipSwitchInformation();
  std::optional<DipSwitchDictionary> getDipSwitchInformation(PortError* error);
  virtual void beginCheckedBlock(void* status, std::uint32_t level);
  std::uint32_t beginCheckedBlock(void* status, std::uint32_t level, PortError* error);
  virtual void endCheckedBlock(void* status, std::uint32_t level);
  std::uint32_t endCheckedBlock(void* status, std::uint32_t level, PortError* error);

  // Stores max(millis, 10000).
  void setEndCheckedBlockTimeoutMillis(std::uint32_t millis);
  std::uint32_t endCheckedBlockTimeoutMillis() const { return _endCheckedBlockTimeoutMillis; }

  // Ends a standard accessory printer's Bluetooth link; true and nothing on
  // the LAN and Bluetooth LE, false for portable accessory printers.
  virtual bool disconnect();
  // Lets the calling thread's run loop handle what is due first (accessory
  // stream events), then asks the transport.
  virtual bool connected();

  // The firmware text the transport holds.
  virtual std::string firmwareInformation() const;
  // The two DIP-switch texts (channel 1, channel 2), where the transport
  // keeps them.
  virtual std::optional<std::vector<Bytes>> dipSwitchInformation() const;
  std::optional<std::string> modelNameFromFirmwareInformation() const;
  std::optional<std::string> firmwareVersionFromFirmwareInformation() const;

 protected:
  // A port that runs none of the facade's transports (the negotiated LAN
  // port): only the time-outs are set.
  explicit DAZera(std::uint32_t ioTimeoutMillis);

 private:
  // What the port does on each kind of transport, one set of steps per kind.
  class Dispatch;
  template <typename Session>
  class SessionDispatch;
  class LanDispatch;
  class AccessoryDispatch;
  class WBluetoothDispatch;
  class BLEDispatch;

  DAZera(std::string portName, std::string portSettings, std::uint32_t timeoutMillis);
  // The open of getPort, on a port made by it. Null when it fails; otherwise
  // this port or the negotiated LAN port that replaces it.
  std::shared_ptr<DAZera> open(const std::shared_ptr<DAZera>& self);
  bool openUnderLock(PortTransportKind kind, const PortTransportFactories& factories);
  const Dispatch& dispatch() const;
  FirmwareDictionary firmwareDictionary(bool second);

  LanPortHandle* m_port = nullptr;
  std::unique_ptr<WBluetoothTransport> wBluetoothPort;
  std::unique_ptr<AccessoryTransport> externalAccessoryPort;
  std::string m_portName;
  std::string m_portSettings;
  std::uint32_t m_ioTimeoutMillis = kMinimumPortTimeoutMillis;
  bool checkedBlockSupport_ = false;
  PortDeviceType deviceType_ = PortDeviceType::Standard;
  PortInterfaceType interfaceType_ = PortInterfaceType::None;
  PortEmulation p_emulation = PortEmulation::Vuva;
  std::unique_ptr<BLETransport> p_blePort;
  std::uint32_t _endCheckedBlockTimeoutMillis = kMinimumPortTimeoutMillis;

  // Bytes a Bluetooth LE receive gave beyond what its read asked for.
  Bytes bleReceived_;
  // Whether this port holds its name in the open Bluetooth port names.
  bool holdsBluetoothName_ = false;
};

}  // namespace printer
