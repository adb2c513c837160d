/*
 * Carries the contract tests' printers on the simulator. Adding a printer builds a simulated
 * peripheral from it and keeps the identifier the simulator hands back under the printer's name.
 * Later calls look that identifier up, so a printer must be added before it is advertised, given a
 * fault or read.
 */
#include <map>

#include "tests/platform/bluetooth_le/radio_rig.h"

namespace tests {

namespace {

class SimulatorRig final : public RadioRig {
 public:
  bool start() override { return true; }
  std::shared_ptr<platform::BluetoothLEBackend> backend() override { return sim_; }

  void addPrinter(const RigPrinter& printer) override {
    tools::SimulatedPeripheral p;
    p.name = printer.name;
    // The company identifier leads, low byte first: 0x01B0 gives B0 01, then the printer's own
    // bytes follow.
    tools::SimBytes data{static_cast<std::uint8_t>(printer.company & 0xFF),
                         static_cast<std::uint8_t>(printer.company >> 8)};
    data.insert(data.end(), printer.manufacturerBytes.begin(), printer.manufacturerBytes.end());
    p.manufacturerData = data;
    p.serviceUUIDs = printer.serviceUUIDs;
    p.rssi = {printer.rssi};
    p.services = {tools::BluetoothLESimulator::printerSerialService()};
    p.device = printer.device;
    ids_[printer.name] = sim_->addPeripheral(std::move(p));
  }

  void setPowered(bool on) override {
    sim_->setState(on ? platform::CBManagerState::PoweredOn : platform::CBManagerState::PoweredOff);
  }

  void advertise(const std::string& name) override { sim_->advertise(ids_.at(name)); }

  void setFault(const std::string& name, RigFault fault) override {
    // Built from the defaults on each call, so f carries only the one fault asked for.
    tools::PeripheralFaults f;
    switch (fault) {
      case RigFault::ConnectFails:
        f.connectError = platform::CBError::make(platform::CBErrorCode::Failed, "Connection refused.");
        break;
      case RigFault::LinkLostBeforeServices:
        f.serviceTimeouts = 1;
        break;
      case RigFault::WriteFails:
        f.confirmation = tools::PeripheralFaults::Confirmation::Error;
        break;
    }
    sim_->setFaults(ids_.at(name), f);
  }

  std::vector<std::uint8_t> serialBytes(const std::string& name) override { return sim_->serialBytes(ids_.at(name)); }

 private:
  std::shared_ptr<tools::BluetoothLESimulator> sim_ = tools::BluetoothLESimulator::create();
  // Adding a second printer under the same name redirects the name to the newer peripheral; at()
  // throws std::out_of_range for a name never added.
  std::map<std::string, std::string> ids_;
};

}  // namespace

std::unique_ptr<RadioRig> makeSimulatorRig() { return std::make_unique<SimulatorRig>(); }

}  // namespace tests
