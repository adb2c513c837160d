/*
 * Keeps the process-wide Bluetooth LE backend behind one mutex and supplies the null backend that
 * fills the slot until another is installed. The slot is never null, since setBluetoothLEBackend
 * turns a null argument into a NullBluetoothLEBackend, so callers of bluetoothLEBackend can use
 * the result without a check. The null backend's links ignore their requests and report no events.
 */
#include "platform/bluetooth_le/backend.h"

#include <mutex>

namespace platform {

namespace {

class NullCentralLink final : public BluetoothLECentralLink {
 public:
  CBManagerState state() override { return CBManagerState::Unsupported; }
  void scan(const std::optional<std::vector<CBUUID>>&, bool) override {}
  void stopScan() override {}
  std::optional<PeripheralRecord> retrieve(const std::string&) override { return std::nullopt; }
  void connect(const std::string&) override {}
  void cancelConnection(const std::string&) override {}
  void discoverServices(const std::string&, const std::optional<std::vector<CBUUID>>&) override {}
  void discoverCharacteristics(const std::string&, const std::string&,
                               const std::optional<std::vector<CBUUID>>&) override {}
  void setNotifyValue(const std::string&, const std::string&, bool) override {}
  void writeValue(const std::string&, const std::string&, const CBBytes&, CBCharacteristicWriteType) override {}
  void close() override {}
};

std::mutex& backendMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<BluetoothLEBackend>& installed() {
  static std::shared_ptr<BluetoothLEBackend> b = std::make_shared<NullBluetoothLEBackend>();
  return b;
}

}  // namespace

std::unique_ptr<BluetoothLECentralLink> NullBluetoothLEBackend::openCentral(std::weak_ptr<BluetoothLECentralEvents>) {
  return std::make_unique<NullCentralLink>();
}

std::shared_ptr<BluetoothLEBackend> setBluetoothLEBackend(std::shared_ptr<BluetoothLEBackend> backend) {
  if (!backend) backend = std::make_shared<NullBluetoothLEBackend>();
  std::lock_guard<std::mutex> g(backendMutex());
  // Copied before the slot is overwritten, so the replaced backend outlives the lock and its
  // destructor cannot run while the mutex is held.
  std::shared_ptr<BluetoothLEBackend> previous = installed();
  installed() = std::move(backend);
  return previous;
}

std::shared_ptr<BluetoothLEBackend> bluetoothLEBackend() {
  std::lock_guard<std::mutex> g(backendMutex());
  return installed();
}

}  // namespace platform
