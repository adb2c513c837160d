#pragma once
// Inside the port facade: the steps of each operation on one kind of
// transport. A port runs exactly one kind; DAZera picks its set of steps by
// the transport it holds and adds what every kind shares (bounds, level
// conversion, the firmware derivation and the DIP-switch gate, the error
// forms). Each kind's steps live in a file of their own.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "printer/ioport/facade/da_zera.h"

namespace printer {

// The reasons the facade raises.
inline constexpr const char* kWritePortFailed = "Native WritePort failed";
inline constexpr const char* kReadPortFailed = "Native ReadPort failed";
inline constexpr const char* kGetParsedStatusFailed = "Native GetParsedStatusEx failed";
inline constexpr const char* kGetOnlineStatusFailed = "Native GetOnlineStatus failed";
inline constexpr const char* kGetFirmwareInformationFailed = "Native GetFirmwareInformation failed";
inline constexpr const char* kGetDipSwitchInformationFailed = "Native GetDipSwitchInformation failed";
inline constexpr const char* kBeginCheckedBlockFailed = "Native BeginCheckedBlockEx failed";
inline constexpr const char* kEndCheckedBlockFailed = "Native EndCheckedBlockEx failed";
inline constexpr const char* kModelNotSupported = "This model is not supported this method";
inline constexpr const char* kFirmwareNotSupported = "This version of firmware is not supported this method";

[[noreturn]] inline void raisePortException(const char* reason) { throw PortException(reason); }

// The steps of one kind of transport. Status steps fill a level 2 record;
// the port converts it to the caller's level. Raising steps throw
// PortException with the operation's reason (or pass a transport's own on).
class DAZera::Dispatch {
 public:
  virtual ~Dispatch() = default;

  virtual std::uint32_t write(DAZera& port, const std::uint8_t* bytes, std::uint32_t size) const = 0;
  virtual std::uint32_t read(DAZera& port, std::uint8_t* into, std::uint32_t size) const = 0;
  // By default the read, again every 200 ms until it gives bytes or the
  // wait has passed.
  virtual std::uint32_t readWithin(DAZera& port, std::uint8_t* into, std::uint32_t size,
                                   std::uint32_t waitMillis) const;
  virtual void status(DAZera& port, VuvaPrinterStatus_2* status) const = 0;
  // By default a status: online unless offline.
  virtual bool online(DAZera& port) const;
  // second: the accessory port's second firmware request.
  virtual bool retrieveFirmware(DAZera& port, bool second) const = 0;
  virtual std::string firmwareText(const DAZera& port) const = 0;
  // A LAN printer on a fixed port reports no model or version.
  virtual bool fixedPort(const DAZera&) const { return false; }
  virtual bool retrieveDipSwitches(DAZera& port) const = 0;
  virtual std::optional<std::vector<Bytes>> dipSwitchTexts(const DAZera& port) const = 0;
  virtual void begin(DAZera& port, VuvaPrinterStatus_2* status) const = 0;
  virtual void end(DAZera& port, VuvaPrinterStatus_2* status) const = 0;
  virtual bool connected(DAZera& port) const = 0;
  virtual bool disconnect(DAZera& port) const = 0;

  static const Dispatch& lan();
  static const Dispatch& accessory();
  static const Dispatch& wBluetooth();
  static const Dispatch& ble();

 protected:
  // What a read gave, copied up to size.
  static std::uint32_t copyRead(const std::optional<Bytes>& got, std::uint8_t* into, std::uint32_t size);
  // The I/O time-out in whole seconds.
  static std::uint32_t ioTimeoutSeconds(const DAZera& port) { return port.m_ioTimeoutMillis / 1000; }
};

// The session ports (the accessory and the portable Bluetooth port) write,
// read and report their status alike; each kind says where its port is.
template <typename Session>
class DAZera::SessionDispatch : public DAZera::Dispatch {
 public:
  std::uint32_t write(DAZera& p, const std::uint8_t* bytes, std::uint32_t size) const override {
    const int n = port(p).write(bytes, size);
    if (n < 0) raisePortException(kWritePortFailed);
    return std::min(static_cast<std::uint32_t>(n), size);
  }
  std::uint32_t read(DAZera& p, std::uint8_t* into, std::uint32_t size) const override {
    return copyRead(port(p).read(size), into, size);
  }
  void status(DAZera& p, VuvaPrinterStatus_2* status) const override {
    if (!port(p).getParsedStatus(status, 2)) raisePortException(kGetParsedStatusFailed);
  }
  bool connected(DAZera& p) const override { return port(p).isConnected(); }

 protected:
  static Session& port(const DAZera& p);
};

}  // namespace printer
