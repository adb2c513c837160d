#pragma once
// Where the Bluetooth LE radio is. Each central manager opens one central
// link on the process's backend; the link takes its requests and the backend
// reports what happens through the central's events. Peripherals, entries
// and characteristics are named by handles that the backend chooses (a
// handle stays the same for the same thing while the backend runs).
//
// A backend reports the events of one central in the order they happened,
// from any thread, and never calls into the link from inside an event. It
// answers each request with its event, even a failure (a connect that fails,
// a discovery with an error), except a connect to a peripheral that does not
// answer: that stays pending until it is cancelled. It reports every
// advertisement it hears while a scan runs; the central manager applies the
// duplicate rule and the service filter itself.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bluetooth_le/core_bluetooth.h"

namespace platform {

struct PeripheralRecord {
  std::string identifier;
  std::optional<std::string> name;
};

struct ServiceRecord {
  std::string handle;
  CBUUID uuid;
  bool primary = true;
};

struct CharacteristicRecord {
  std::string handle;
  CBUUID uuid;
};

// One advertisement as the radio heard it.
struct AdvertisementRecord {
  PeripheralRecord peripheral;
  CBAdvertisementData data;
  std::vector<CBUUID> serviceUUIDs;  // the services it advertises
  long rssi = kCBRSSIUnavailable;
};

// What a backend reports to one central.
class BluetoothLECentralEvents {
 public:
  virtual ~BluetoothLECentralEvents() = default;
  virtual void stateChanged(CBManagerState state) = 0;
  virtual void discovered(const AdvertisementRecord& advertisement) = 0;
  virtual void connected(const std::string& peripheral) = 0;
  virtual void failedToConnect(const std::string& peripheral, const CBError& error) = 0;
  // error: none after a cancel.
  virtual void disconnected(const std::string& peripheral, const CBErrorRef& error) = 0;
  virtual void discoveredServices(const std::string& peripheral, const std::vector<ServiceRecord>& services,
                                  const CBErrorRef& error) = 0;
  virtual void discoveredCharacteristics(const std::string& peripheral, const std::string& service,
                                         const std::vector<CharacteristicRecord>& characteristics,
                                         const CBErrorRef& error) = 0;
  virtual void updatedNotificationState(const std::string& peripheral, const std::string& characteristic,
                                        bool notifying, const CBErrorRef& error) = 0;
  virtual void wroteValue(const std::string& peripheral, const std::string& characteristic,
                          const CBErrorRef& error) = 0;
  virtual void updatedValue(const std::string& peripheral, const std::string& characteristic,
                            const CBBytes& value, const CBErrorRef& error) = 0;
};

// The requests of one central. Called from any thread.
class BluetoothLECentralLink {
 public:
  virtual ~BluetoothLECentralLink() = default;
  virtual CBManagerState state() = 0;
  virtual void scan(const std::optional<std::vector<CBUUID>>& services, bool allowDuplicates) = 0;
  virtual void stopScan() = 0;
  virtual std::optional<PeripheralRecord> retrieve(const std::string& identifier) = 0;
  virtual void connect(const std::string& peripheral) = 0;
  virtual void cancelConnection(const std::string& peripheral) = 0;
  // uuids: none asks for every entry (or characteristic).
  virtual void discoverServices(const std::string& peripheral, const std::optional<std::vector<CBUUID>>& uuids) = 0;
  virtual void discoverCharacteristics(const std::string& peripheral, const std::string& service,
                                       const std::optional<std::vector<CBUUID>>& uuids) = 0;
  virtual void setNotifyValue(const std::string& peripheral, const std::string& characteristic, bool enabled) = 0;
  virtual void writeValue(const std::string& peripheral, const std::string& characteristic, const CBBytes& value,
                          CBCharacteristicWriteType type) = 0;
  // The central is going away: the backend reports nothing more to it and
  // ends its scan and its connections.
  virtual void close() = 0;
};

class BluetoothLEBackend {
 public:
  virtual ~BluetoothLEBackend() = default;
  virtual std::unique_ptr<BluetoothLECentralLink> openCentral(std::weak_ptr<BluetoothLECentralEvents> events) = 0;
};

// No Bluetooth LE: the state is Unsupported and nothing is ever found.
class NullBluetoothLEBackend final : public BluetoothLEBackend {
 public:
  std::unique_ptr<BluetoothLECentralLink> openCentral(std::weak_ptr<BluetoothLECentralEvents> events) override;
};

// The process's backend (a NullBluetoothLEBackend until one is installed).
// Central managers made from then on use the new one; those that exist keep
// theirs. Returns the one it replaces.
std::shared_ptr<BluetoothLEBackend> setBluetoothLEBackend(std::shared_ptr<BluetoothLEBackend> backend);
std::shared_ptr<BluetoothLEBackend> bluetoothLEBackend();

// Installs a backend for the life of a scope.
class ScopedBluetoothLEBackend {
 public:
  explicit ScopedBluetoothLEBackend(std::shared_ptr<BluetoothLEBackend> backend)
      : previous_(setBluetoothLEBackend(std::move(backend))) {}
  ~ScopedBluetoothLEBackend() { setBluetoothLEBackend(previous_); }
  ScopedBluetoothLEBackend(const ScopedBluetoothLEBackend&) = delete;
  ScopedBluetoothLEBackend& operator=(const ScopedBluetoothLEBackend&) = delete;

 private:
  std::shared_ptr<BluetoothLEBackend> previous_;
};

}  // namespace platform
