/*
 * Runs the BlueZ backend against a fake org.bluez on a private bus, so that the contract tests
 * need no radio. start() brings up the bus, the fake and the backend in that order, and a step
 * that fails leaves its reason for skipReason(). The printer, power and fault calls go straight to
 * the fake, so they need a start() that succeeded.
 */
#include <chrono>
#include <cstdio>
#include <map>

#include "platform/bluetooth_le/bluez_backend.h"
#include "tests/platform/bluetooth_le/radio_rig.h"
#include "tests/support/private_bus.h"
#include "tools/emulator/fake_bluez.h"

namespace tests {

namespace {

class BlueZRig final : public RadioRig {
 public:
  // Lets go in the reverse order of start(), so that the bus is still there while the backend and
  // the fake shut down.
  ~BlueZRig() override {
    backend_.reset();
    fake_.reset();
    bus_.stop();
  }

  bool start() override {
    if (!bus_.start(&reason_)) return false;
    fake_ = tools::FakeBlueZ::start(bus_.address(), &reason_);
    if (!fake_) return false;
    backend_ = std::make_shared<platform::BlueZBackend>();
    if (!backend_->waitUntilStarted(std::chrono::seconds(20))) {
      reason_ = "the BlueZ backend did not start";
      return false;
    }
    return true;
  }
  std::string skipReason() const override { return reason_; }
  std::shared_ptr<platform::BluetoothLEBackend> backend() override { return backend_; }

  void addPrinter(const RigPrinter& printer) override {
    tools::FakeBlueZ::Device d;
    d.name = printer.name;
    // Room for 17 characters and the closing null. The count is raised first, so the first printer
    // gets 8C:DE:52:00:00:01; printers 1 to 255 have addresses of their own.
    char address[18];
    std::snprintf(address, sizeof address, "8C:DE:52:00:00:%02X", ++count_);
    d.address = address;
    d.company = printer.company;
    d.manufacturerData = printer.manufacturerBytes;
    d.uuids = printer.serviceUUIDs;
    d.rssi = static_cast<std::int16_t>(printer.rssi);
    // The device is shared with the caller, not copied.
    d.serial = printer.device;
    fake_->addDevice(d);
  }
  void setPowered(bool on) override { fake_->setPowered(on); }
  void advertise(const std::string& name) override { fake_->advertise(name); }
  void setFault(const std::string& name, RigFault fault) override {
    switch (fault) {
      case RigFault::ConnectFails:
        fake_->setFault(name, tools::FakeBlueZ::Fault::ConnectFails);
        break;
      case RigFault::LinkLostBeforeServices:
        fake_->setFault(name, tools::FakeBlueZ::Fault::LinkLostBeforeServices);
        break;
      case RigFault::WriteFails:
        fake_->setFault(name, tools::FakeBlueZ::Fault::WriteFails);
        break;
    }
  }
  std::vector<std::uint8_t> serialBytes(const std::string& name) override { return fake_->serialBytes(name); }

 private:
  PrivateBus bus_;
  std::unique_ptr<tools::FakeBlueZ> fake_;
  std::shared_ptr<platform::BlueZBackend> backend_;
  std::string reason_;
  int count_ = 0;
};

}  // namespace

std::unique_ptr<RadioRig> makeBlueZRig() { return std::make_unique<BlueZRig>(); }

}  // namespace tests
