#pragma once
// One radio for the layer's contract tests: a backend and what a test does to
// the printers it carries. The simulator and the BlueZ backend over a fake
// org.bluez each give one.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/bluetooth_le/backend.h"
#include "tools/emulator/bluetooth_le_simulator.h"

namespace tests {

struct RigPrinter {
  std::string name;
  std::uint16_t company = 0x01B0;
  std::vector<std::uint8_t> manufacturerBytes;  // after the company identifier
  std::vector<std::string> serviceUUIDs;        // advertised
  long rssi = -60;
  std::shared_ptr<tools::SerialDevice> device;  // behind the serial channel
};

enum class RigFault {
  ConnectFails,            // the connect is refused
  LinkLostBeforeServices,  // the link drops before the entries are known
  WriteFails,              // writes are refused
};

class RadioRig {
 public:
  virtual ~RadioRig() = default;
  // False (with the reason in skipReason) when the rig cannot run here.
  virtual bool start() = 0;
  virtual std::string skipReason() const { return {}; }
  virtual std::shared_ptr<platform::BluetoothLEBackend> backend() = 0;
  virtual void addPrinter(const RigPrinter& printer) = 0;
  virtual void setPowered(bool on) = 0;
  // Another advertisement of the printer, heard by scanning centrals.
  virtual void advertise(const std::string& name) = 0;
  virtual void setFault(const std::string& name, RigFault fault) = 0;
  // Every byte written to the printer's serial channel.
  virtual std::vector<std::uint8_t> serialBytes(const std::string& name) = 0;
};

std::unique_ptr<RadioRig> makeSimulatorRig();
std::unique_ptr<RadioRig> makeBlueZRig();

}  // namespace tests
