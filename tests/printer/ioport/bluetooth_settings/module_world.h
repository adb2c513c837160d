#pragma once
// A printer with a Bluetooth module in front of it, on one of its two
// carriers: an accessory session ("BT:Printer1", the accessory simulator)
// or the serial channel of a Bluetooth LE peripheral ("BLE:Printer1", the
// radio simulator), all on a test clock. The accessory world lets sleeps
// move the clock by themselves; the Bluetooth LE world has a clock driver
// that moves it only once the port's queue has run what was posted to it.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/accessory.h"
#include "platform/bluetooth_le/backend.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
#include "printer/ioport/ble/ble_port.h"
#include "printer/ioport/ble/ble_port_manager.h"
#include "printer/ioport/facade/transport_factories.h"
#include "tests/support/clock_driver.h"
#include "tools/accessory/accessory_simulator.h"
#include "tools/emulator/bluetooth_le_simulator.h"
#include "tools/emulator/model_serial_device.h"

namespace tests {

enum class ModuleCarrier { Accessory, BluetoothLE };

inline std::string carrierName(const ::testing::TestParamInfo<ModuleCarrier>& info) {
  return info.param == ModuleCarrier::Accessory ? "BT" : "BLE";
}

// A Bluetooth LE port the clock driver may ask about for as long as it lives.
class WatchedBLEPort final : public printer::BLETransport {
 public:
  struct Watch {
    std::mutex mutex;
    printer::BLEPort* port = nullptr;
  };
  explicit WatchedBLEPort(std::shared_ptr<Watch> watch) : watch_(std::move(watch)) {
    std::lock_guard<std::mutex> g(watch_->mutex);
    watch_->port = &port_;
  }
  ~WatchedBLEPort() override {
    std::lock_guard<std::mutex> g(watch_->mutex);
    if (watch_->port == &port_) watch_->port = nullptr;
  }
  printer::BLEPort& port() { return port_; }

  bool openWithName(const std::string& n, std::uint32_t t, printer::PortError* e) override {
    return port_.openWithName(n, t, e);
  }
  void close() override { port_.close(); }
  bool connected() override { return port_.connected(); }
  long sendData(const std::uint8_t* b, std::size_t n, printer::PortError* e) override {
    return port_.sendData(b, n, e);
  }
  printer::Bytes receiveDataWithError(printer::PortError* e) override { return port_.receiveDataWithError(e); }
  bool getParsedStatus(printer::VuvaPrinterStatus_2* s, std::uint32_t t, bool c) override {
    return port_.getParsedStatus(s, t, c);
  }
  bool beginCheckedBlock(printer::VuvaPrinterStatus_2* s) override { return port_.beginCheckedBlock(s); }
  bool endCheckedBlock(printer::VuvaPrinterStatus_2* s, std::uint32_t t) override {
    return port_.endCheckedBlock(s, t);
  }
  void setEndCheckedBlockTimeoutMillis(std::uint32_t m) override { port_.setEndCheckedBlockTimeoutMillis(m); }
  bool retrieveFirmwareInformation() override { return port_.retrieveFirmwareInformation(); }
  std::string firmwareInformation() const override { return port_.firmwareInformation(); }
  bool retrieveDipSwitchInformation() override { return port_.retrieveDipSwitchInformation(); }

 private:
  std::shared_ptr<Watch> watch_;
  printer::BLEPort port_;
};

class ModuleWorld {
 public:
  ModuleWorld(ModuleCarrier carrier, tools::PrinterSettings settings) : carrier_(carrier) {
    settings.moduleOnPrintLinks = carrier == ModuleCarrier::BluetoothLE;
    printer::VUVA_BLEPortManager::sharedManager().forgetName("Printer1");
    if (carrier == ModuleCarrier::Accessory) {
      clock_->setAutoAdvance(true);
      accessories().setBackend(accessorySim_);
      printer_ = tools::AccessorySimulator::makePrinter(settings);
      accessory_ = accessorySim_->attach(tools::AccessorySimulator::printerDescriptor("Printer1", "RAD143"), printer_);
      return;
    }
    printer_ = std::make_shared<tools::PrinterModel>(settings, clock_);
    device_ = std::make_shared<tools::PrinterModelDevice>(printer_);
    tools::SimulatedPeripheral p;
    p.name = "Printer1";
    p.manufacturerData = std::vector<std::uint8_t>{0xB0, 0x01, 0x8C, 0xDE, 0x52, 0x01, 0x02, 0x03, 0x00, 0x56, 0x55, 0x37, 0x30, 0x30};
    p.services = {tools::BluetoothLESimulator::printerSerialService()};
    p.device = device_;
    peripheral_ = bleSim_->addPeripheral(std::move(p));
    bleBackend_ = std::make_unique<platform::ScopedBluetoothLEBackend>(bleSim_);
    driver_ = std::make_unique<ClockDriver>(clock_);
    // Each port the facade makes is watched: the driver drains its queue and
    // holds the clock while it or the printer has an answer due.
    auto factories = printer::DAZera::transportFactories();
    factories.blePort = [this]() -> std::unique_ptr<printer::BLETransport> {
      auto port = std::make_unique<WatchedBLEPort>(watch_);
      driver_->watch(port->port().dispatchQueue(), [this] {
        std::lock_guard<std::mutex> g(watch_->mutex);
        if (watch_->port != nullptr && watch_->port->answerPending()) return true;
        return device_->replyDue();
      });
      return port;
    };
    factories_ = std::make_unique<printer::ScopedTransportFactories>(std::move(factories));
  }
  ~ModuleWorld() {
    if (driver_) driver_->unwatch();
    driver_.reset();
    if (carrier_ == ModuleCarrier::Accessory) {
      accessories().setBackend(nullptr);
      while (platform::drainMainQueue()) {
      }
    }
    printer::VUVA_BLEPortManager::sharedManager().forgetName("Printer1");
  }
  ModuleWorld(const ModuleWorld&) = delete;
  ModuleWorld& operator=(const ModuleWorld&) = delete;

  std::string portName() const { return carrier_ == ModuleCarrier::Accessory ? "BT:Printer1" : "BLE:Printer1"; }
  tools::PrinterModel& printer() { return *printer_; }
  // The printer goes away (the accessory is detached, the peripheral drops
  // its link).
  void dropPrinter() {
    if (carrier_ == ModuleCarrier::Accessory) {
      accessorySim_->detach(accessory_);
    } else {
      bleSim_->dropLink(peripheral_);
    }
  }
  platform::TestClock& clock() { return *clock_; }
  double secondsSince(platform::TimePoint t) const { return std::chrono::duration<double>(clock_->now() - t).count(); }

 private:
  static platform::EAAccessoryManager& accessories() {
    return platform::EAAccessoryManager::sharedAccessoryManager();
  }

  const ModuleCarrier carrier_;
  std::shared_ptr<platform::TestClock> clock_ = std::make_shared<platform::TestClock>();
  platform::ScopedClock scopedClock_{clock_};
  std::shared_ptr<tools::AccessorySimulator> accessorySim_ = std::make_shared<tools::AccessorySimulator>();
  std::shared_ptr<tools::BluetoothLESimulator> bleSim_ = tools::BluetoothLESimulator::create();
  std::unique_ptr<platform::ScopedBluetoothLEBackend> bleBackend_;
  std::shared_ptr<WatchedBLEPort::Watch> watch_ = std::make_shared<WatchedBLEPort::Watch>();
  std::unique_ptr<printer::ScopedTransportFactories> factories_;
  std::shared_ptr<platform::EAAccessory> accessory_;
  std::string peripheral_;
  std::shared_ptr<tools::PrinterModel> printer_;
  std::shared_ptr<tools::PrinterModelDevice> device_;
  std::unique_ptr<ClockDriver> driver_;
};

// The module's record as texts (AT lines) or bytes.
inline std::vector<std::string> recordTexts(const tools::PrinterModel& p) {
  std::vector<std::string> out;
  for (const auto& c : p.moduleCommands()) out.emplace_back(c.begin(), c.end());
  return out;
}

}  // namespace tests
