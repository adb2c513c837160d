#pragma once
// Bluetooth LE in the central role: a central manager scans for
// peripherals, connects to them and reports what happens to its delegate;
// a peripheral discovers its GATT primary entries (services) and their
// characteristics, switches notifications on and writes values that the
// peripheral confirms.
//
// Where the radio is, is up to a BluetoothLEBackend (backend.h): the process
// has one, the NullBluetoothLEBackend (no Bluetooth LE, state Unsupported)
// unless another is installed; the app installs the BlueZ backend, the tests
// a simulator.
//
// Threads. Every delegate callback of a central manager and of its
// peripherals runs on the queue the central manager was made with (the main
// queue when none is given): on a serial queue one at a time and in the
// order the radio reported them. The operations may be called from any
// thread. A central manager reports its first state to its delegate right
// after it is made. Delegates are held weak: a delegate that is gone is not
// called. Once a central manager is destroyed, none of its callbacks runs
// any more; its destructor waits for a callback that is running on another
// thread.
//
// Scans. Without CBCentralManagerScanOptionAllowDuplicatesKey each
// peripheral is reported once per scan; with it, every advertisement. A scan
// with a list of service UUIDs reports only peripherals that advertise one of
// them. No discovery is reported after stopScan has returned, even one that
// the radio heard before.
//
// Callbacks whose selectors share a first keyword are overloads told apart
// by a tag that names the second keyword (DidConnectPeripheral,
// DidWriteValueForCharacteristic, ...). A delegate that overrides one of them
// adds `using CBCentralManagerDelegate::centralManager;` or
// `using CBPeripheralDelegate::peripheral;`.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch.h"

namespace platform {

class CBCentralManager;
class CBPeripheral;
class CBService;
class CBCharacteristic;
class CentralCore;

using CBBytes = std::vector<std::uint8_t>;

// A Bluetooth UUID. 16- and 32-bit forms stand for their 128-bit expansion
// on the Bluetooth base UUID, so every form of one UUID compares equal. A
// text that is no UUID gives a UUID that equals no valid one.
class CBUUID {
 public:
  CBUUID() = default;
  static CBUUID UUIDWithString(std::string_view text);

  // The 128-bit form, upper case ("49535343-FE7D-4AE5-8FA9-9FAFD205E455");
  // empty for an invalid text.
  const std::string& UUIDString() const { return text_; }
  bool isValid() const { return !text_.empty(); }
  bool isEqual(const CBUUID& other) const { return text_ == other.text_; }
  bool operator==(const CBUUID& other) const { return isEqual(other); }
  bool operator<(const CBUUID& other) const { return text_ < other.text_; }

 private:
  explicit CBUUID(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

enum class CBManagerState : long {
  Unknown = 0,
  Resetting = 1,
  Unsupported = 2,
  Unauthorized = 3,
  PoweredOff = 4,
  PoweredOn = 5,
};

enum class CBPeripheralState : long {
  Disconnected = 0,
  Connecting = 1,
  Connected = 2,
  Disconnecting = 3,
};

enum class CBCharacteristicWriteType : long {
  WithResponse = 0,     // the peripheral confirms the write
  WithoutResponse = 1,  // no confirmation
};

// The codes of the errors the layer reports.
enum class CBErrorCode : long {
  Unknown = 0,
  InvalidParameters = 1,
  NotConnected = 3,
  // The link timed out, or was lost before the peripheral's entries were
  // known: trying again may succeed.
  ConnectionTimeout = 6,
  // Any other failure of the Bluetooth stack; the description names it.
  Failed = 10,
};

inline constexpr char kCBErrorDomain[] = "org.posnative.bluetooth-le";

// An error reported with a callback. Only the code is meant for decisions;
// the description is for people (the BlueZ backend puts the D-Bus error
// name there).
struct CBError {
  long code = 0;
  std::string domain = kCBErrorDomain;
  std::string localizedDescription;

  static CBError make(CBErrorCode code, std::string description) {
    return CBError{static_cast<long>(code), kCBErrorDomain, std::move(description)};
  }
};
using CBErrorRef = std::optional<CBError>;

// Options of initWithDelegate:queue:options:, of the scan and of the
// connect: named flags.
using CBOptions = std::map<std::string, bool>;
inline constexpr char CBCentralManagerScanOptionAllowDuplicatesKey[] = "kCBScanOptionAllowDuplicates";

// What an advertisement carried, by key.
using CBAdvertisementData = std::map<std::string, CBBytes>;
// The manufacturer specific data: the company identifier (16 bits,
// little-endian) followed by the manufacturer's bytes.
inline constexpr char CBAdvertisementDataManufacturerDataKey[] = "kCBAdvDataManufacturerData";
// The advertised local name (UTF-8).
inline constexpr char CBAdvertisementDataLocalNameKey[] = "kCBAdvDataLocalName";

// The signal strength reported when the radio gave none.
inline constexpr long kCBRSSIUnavailable = 127;

// Tags of the overloaded delegate callbacks.
struct DidDiscoverPeripheral {};
struct DidConnectPeripheral {};
struct DidFailToConnectPeripheral {};
struct DidDisconnectPeripheral {};
struct DidDiscoverServices {};
struct DidDiscoverCharacteristicsForService {};
struct DidUpdateNotificationStateForCharacteristic {};
struct DidWriteValueForCharacteristic {};
struct DidUpdateValueForCharacteristic {};

class CBCentralManagerDelegate {
 public:
  virtual ~CBCentralManagerDelegate() = default;
  virtual void centralManagerDidUpdateState(CBCentralManager& central) = 0;
  virtual void centralManager(CBCentralManager& central, DidDiscoverPeripheral,
                              const std::shared_ptr<CBPeripheral>& peripheral,
                              const CBAdvertisementData& advertisementData, long RSSI) {
    (void)central, (void)peripheral, (void)advertisementData, (void)RSSI;
  }
  virtual void centralManager(CBCentralManager& central, DidConnectPeripheral,
                              const std::shared_ptr<CBPeripheral>& peripheral) {
    (void)central, (void)peripheral;
  }
  virtual void centralManager(CBCentralManager& central, DidFailToConnectPeripheral,
                              const std::shared_ptr<CBPeripheral>& peripheral, const CBErrorRef& error) {
    (void)central, (void)peripheral, (void)error;
  }
  virtual void centralManager(CBCentralManager& central, DidDisconnectPeripheral,
                              const std::shared_ptr<CBPeripheral>& peripheral, const CBErrorRef& error) {
    (void)central, (void)peripheral, (void)error;
  }
};

class CBPeripheralDelegate {
 public:
  virtual ~CBPeripheralDelegate() = default;
  virtual void peripheral(CBPeripheral& peripheral, DidDiscoverServices, const CBErrorRef& error) {
    (void)peripheral, (void)error;
  }
  virtual void peripheral(CBPeripheral& peripheral, DidDiscoverCharacteristicsForService,
                          const std::shared_ptr<CBService>& service, const CBErrorRef& error) {
    (void)peripheral, (void)service, (void)error;
  }
  virtual void peripheral(CBPeripheral& peripheral, DidUpdateNotificationStateForCharacteristic,
                          const std::shared_ptr<CBCharacteristic>& characteristic, const CBErrorRef& error) {
    (void)peripheral, (void)characteristic, (void)error;
  }
  virtual void peripheral(CBPeripheral& peripheral, DidWriteValueForCharacteristic,
                          const std::shared_ptr<CBCharacteristic>& characteristic, const CBErrorRef& error) {
    (void)peripheral, (void)characteristic, (void)error;
  }
  virtual void peripheral(CBPeripheral& peripheral, DidUpdateValueForCharacteristic,
                          const std::shared_ptr<CBCharacteristic>& characteristic, const CBErrorRef& error) {
    (void)peripheral, (void)characteristic, (void)error;
  }
};

class CBCharacteristic {
 public:
  CBCharacteristic(const CBCharacteristic&) = delete;
  CBCharacteristic& operator=(const CBCharacteristic&) = delete;

  const CBUUID& UUID() const { return uuid_; }
  std::shared_ptr<CBService> service() const { return service_.lock(); }
  // The last value the peripheral sent (set before the value callback runs).
  std::optional<CBBytes> value() const;
  bool isNotifying() const;
  // The backend's name for it (unique within its peripheral).
  const std::string& handle() const { return handle_; }

 private:
  friend class CentralCore;
  CBCharacteristic(std::string handle, CBUUID uuid, std::weak_ptr<CBService> service)
      : handle_(std::move(handle)), uuid_(std::move(uuid)), service_(std::move(service)) {}

  const std::string handle_;
  const CBUUID uuid_;
  const std::weak_ptr<CBService> service_;
  mutable std::mutex mutex_;
  std::optional<CBBytes> value_;
  bool notifying_ = false;
};

class CBService {
 public:
  CBService(const CBService&) = delete;
  CBService& operator=(const CBService&) = delete;

  const CBUUID& UUID() const { return uuid_; }
  bool isPrimary() const { return primary_; }
  std::shared_ptr<CBPeripheral> peripheral() const { return peripheral_.lock(); }
  // The characteristics discovered so far (set before the discovery callback
  // runs).
  std::vector<std::shared_ptr<CBCharacteristic>> characteristics() const;
  const std::string& handle() const { return handle_; }

 private:
  friend class CentralCore;
  CBService(std::string handle, CBUUID uuid, bool primary, std::weak_ptr<CBPeripheral> peripheral)
      : handle_(std::move(handle)), uuid_(std::move(uuid)), primary_(primary), peripheral_(std::move(peripheral)) {}

  const std::string handle_;
  const CBUUID uuid_;
  const bool primary_;
  const std::weak_ptr<CBPeripheral> peripheral_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<CBCharacteristic>> characteristics_;
};

class CBPeripheral : public std::enable_shared_from_this<CBPeripheral> {
 public:
  CBPeripheral(const CBPeripheral&) = delete;
  CBPeripheral& operator=(const CBPeripheral&) = delete;

  // Stable for the peripheral within a backend: the same printer keeps its
  // identifier across scans and central managers.
  const std::string& identifier() const { return identifier_; }
  // The name the radio last reported, none when it has none.
  std::optional<std::string> name() const;
  CBPeripheralState state() const;

  void setDelegate(std::weak_ptr<CBPeripheralDelegate> delegate);
  std::shared_ptr<CBPeripheralDelegate> delegate() const;

  // Discovers the primary entries, all or those of the given UUIDs; the
  // answer is peripheral:didDiscoverServices:.
  void discoverServices(const std::optional<std::vector<CBUUID>>& serviceUUIDs);
  // The entries discovered so far.
  std::vector<std::shared_ptr<CBService>> services() const;
  // The answer is peripheral:didDiscoverCharacteristicsForService:error:.
  void discoverCharacteristics(const std::optional<std::vector<CBUUID>>& characteristicUUIDs,
                               const std::shared_ptr<CBService>& forService);
  // The answer is peripheral:didUpdateNotificationStateForCharacteristic:error:.
  void setNotifyValue(bool enabled, const std::shared_ptr<CBCharacteristic>& forCharacteristic);
  // With WithResponse, the confirmation is peripheral:didWriteValueForCharacteristic:error:,
  // one per write, in the order of the writes.
  void writeValue(const CBBytes& data, const std::shared_ptr<CBCharacteristic>& forCharacteristic,
                  CBCharacteristicWriteType type);

 private:
  friend class CentralCore;
  CBPeripheral(std::string identifier, std::weak_ptr<CentralCore> core)
      : identifier_(std::move(identifier)), core_(std::move(core)) {}

  const std::string identifier_;
  const std::weak_ptr<CentralCore> core_;
  mutable std::mutex mutex_;
  std::optional<std::string> name_;
  CBPeripheralState state_ = CBPeripheralState::Disconnected;
  std::weak_ptr<CBPeripheralDelegate> delegate_;
  std::vector<std::shared_ptr<CBService>> services_;
};

class CBCentralManager {
 public:
  // queue: where the callbacks run; null means the main queue.
  CBCentralManager(std::weak_ptr<CBCentralManagerDelegate> delegate, std::shared_ptr<DispatchQueue> queue,
                   const CBOptions& options);
  CBCentralManager(std::weak_ptr<CBCentralManagerDelegate> delegate, std::shared_ptr<DispatchQueue> queue);
  ~CBCentralManager();
  CBCentralManager(const CBCentralManager&) = delete;
  CBCentralManager& operator=(const CBCentralManager&) = delete;

  CBManagerState state() const;
  std::shared_ptr<CBCentralManagerDelegate> delegate() const;
  void setDelegate(std::weak_ptr<CBCentralManagerDelegate> delegate);

  // serviceUUIDs: none scans for every peripheral.
  void scanForPeripheralsWithServices(const std::optional<std::vector<CBUUID>>& serviceUUIDs,
                                      const CBOptions& options);
  void stopScan();
  bool isScanning() const;

  // The peripherals the backend knows under these identifiers, in the order
  // asked; unknown identifiers are left out.
  std::vector<std::shared_ptr<CBPeripheral>> retrievePeripheralsWithIdentifiers(
      const std::vector<std::string>& identifiers);
  // The answer is centralManager:didConnectPeripheral: or
  // centralManager:didFailToConnectPeripheral:error:. A connect does not
  // time out by itself.
  void connectPeripheral(const std::shared_ptr<CBPeripheral>& peripheral, const CBOptions& options);
  // Ends a connection or a pending connect; the answer is
  // centralManager:didDisconnectPeripheral:error: (no error) once the link
  // is down.
  void cancelPeripheralConnection(const std::shared_ptr<CBPeripheral>& peripheral);

 private:
  std::shared_ptr<CentralCore> core_;
};

}  // namespace platform
