#pragma once
// A stand-in for bluetoothd on a D-Bus bus of the tests: it owns org.bluez
// and serves the objects the BlueZ backend uses (the object manager, one
// adapter, devices, and on connection one GATT entry with a write and a
// notify characteristic), with a SerialDevice (the printer model) behind the
// serial channel. It runs on a thread of its own with its own GLib main
// context.
//
// Devices become known (InterfacesAdded) the first time they are heard
// while discovery runs; later advertisements change their RSSI. The
// discovery filter's UUIDs are applied as bluetoothd applies them.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/emulator/bluetooth_le_simulator.h"

namespace tools {

class FakeBlueZ {
 public:
  struct Device {
    std::string name;
    std::string address = "8C:DE:52:01:02:03";
    std::uint16_t company = 0x01B0;
    SimBytes manufacturerData;  // after the company identifier
    std::vector<std::string> uuids;
    std::int16_t rssi = -60;
    std::shared_ptr<SerialDevice> serial;
    std::size_t notificationSize = 20;
  };
  enum class Fault { None, ConnectFails, LinkLostBeforeServices, WriteFails };

  // Connects to the bus and takes the name; null (with the reason) when
  // it cannot.
  static std::unique_ptr<FakeBlueZ> start(const std::string& busAddress, std::string* error);
  ~FakeBlueZ();
  FakeBlueZ(const FakeBlueZ&) = delete;
  FakeBlueZ& operator=(const FakeBlueZ&) = delete;

  void addDevice(const Device& device);
  void setPowered(bool on);
  // The device is heard again (while discovery runs).
  void advertise(const std::string& name);
  void setFault(const std::string& name, Fault fault);
  SimBytes serialBytes(const std::string& name);
  // The adapter and device methods called, one line each
  // ("SetDiscoveryFilter Transport=le DuplicateData=1 UUIDs=...").
  std::vector<std::string> calls();

  class Impl;

 private:
  explicit FakeBlueZ(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tools
