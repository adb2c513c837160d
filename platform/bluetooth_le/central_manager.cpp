/*
 * Gives callers the public objects and passes their operations to CentralCore and its link;
 * answers come back later as delegate callbacks. Accessors return copies taken under the object's
 * own mutex, because the core changes the same fields from the queue. The central manager owns the
 * core, opening it in its constructor and closing it in its destructor, while peripherals hold it
 * weakly and do nothing once it is gone or closed. UUID texts are brought to a single form, so
 * comparing them is comparing strings.
 */
#include <algorithm>
#include <cctype>

#include "platform/bluetooth_le/central_core.h"

namespace platform {

// --- CBUUID --------------------------------------------------------------------

CBUUID CBUUID::UUIDWithString(std::string_view text) {
  std::string hex;
  if (text.size() == 36) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      // Rejects both a missing dash at one of the four places and a dash anywhere else.
      if (dash != (text[i] == '-')) return CBUUID();
      if (!dash) hex.push_back(text[i]);
    }
  } else if (text.size() == 4 || text.size() == 8 || text.size() == 32) {
    hex = text;
  } else {
    return CBUUID();
  }
  for (char& c : hex) {
    // The cast matters: these functions are undefined for negative values, which a plain char can
    // hold for non-ASCII bytes.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return CBUUID();
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // A short form stands on the Bluetooth base UUID.
  if (hex.size() < 32) hex = std::string(8 - hex.size(), '0') + hex + "00001000800000805F9B34FB";
  // The text now has 32 digits. "180a" was raised to "180A", padded to "0000180A" and extended,
  // which gives "0000180A-0000-1000-8000-00805F9B34FB".
  return CBUUID(hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
                hex.substr(20));
}

// --- CBCharacteristic, CBService -------------------------------------------------

std::optional<CBBytes> CBCharacteristic::value() const {
  std::lock_guard<std::mutex> g(mutex_);
  return value_;
}

bool CBCharacteristic::isNotifying() const {
  std::lock_guard<std::mutex> g(mutex_);
  return notifying_;
}

// The list is a copy, but its elements are the shared objects, so later values and flags show
// through them.
std::vector<std::shared_ptr<CBCharacteristic>> CBService::characteristics() const {
  std::lock_guard<std::mutex> g(mutex_);
  return characteristics_;
}

// --- CBPeripheral --------------------------------------------------------------

std::optional<std::string> CBPeripheral::name() const {
  std::lock_guard<std::mutex> g(mutex_);
  return name_;
}

CBPeripheralState CBPeripheral::state() const {
  std::lock_guard<std::mutex> g(mutex_);
  return state_;
}

void CBPeripheral::setDelegate(std::weak_ptr<CBPeripheralDelegate> delegate) {
  std::lock_guard<std::mutex> g(mutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<CBPeripheralDelegate> CBPeripheral::delegate() const {
  std::lock_guard<std::mutex> g(mutex_);
  return delegate_.lock();
}

std::vector<std::shared_ptr<CBService>> CBPeripheral::services() const {
  std::lock_guard<std::mutex> g(mutex_);
  return services_;
}

void CBPeripheral::discoverServices(const std::optional<std::vector<CBUUID>>& serviceUUIDs) {
  // The strong reference held here keeps the link alive during the call. If the core is gone or
  // closed, the request is dropped and no callback follows.
  auto core = core_.lock();
  if (auto* link = core ? core->link() : nullptr) link->discoverServices(identifier_, serviceUUIDs);
}

void CBPeripheral::discoverCharacteristics(const std::optional<std::vector<CBUUID>>& characteristicUUIDs,
                                           const std::shared_ptr<CBService>& forService) {
  // A null service is ignored without a callback, as is a null characteristic in the two methods
  // below.
  if (!forService) return;
  auto core = core_.lock();
  if (auto* link = core ? core->link() : nullptr) {
    link->discoverCharacteristics(identifier_, forService->handle(), characteristicUUIDs);
  }
}

// isNotifying does not change here; it follows the backend's answer, delivered through
// updatedNotificationState.
void CBPeripheral::setNotifyValue(bool enabled, const std::shared_ptr<CBCharacteristic>& forCharacteristic) {
  if (!forCharacteristic) return;
  auto core = core_.lock();
  if (auto* link = core ? core->link() : nullptr) link->setNotifyValue(identifier_, forCharacteristic->handle(), enabled);
}

// Neither the connection state nor the length of the data is checked here; both are left to the
// link.
void CBPeripheral::writeValue(const CBBytes& data, const std::shared_ptr<CBCharacteristic>& forCharacteristic,
                              CBCharacteristicWriteType type) {
  if (!forCharacteristic) return;
  auto core = core_.lock();
  if (auto* link = core ? core->link() : nullptr) link->writeValue(identifier_, forCharacteristic->handle(), data, type);
}

// --- CBCentralManager ------------------------------------------------------------

CBCentralManager::CBCentralManager(std::weak_ptr<CBCentralManagerDelegate> delegate,
                                   std::shared_ptr<DispatchQueue> queue, const CBOptions& options)
    : core_(std::make_shared<CentralCore>(std::move(delegate), std::move(queue))) {
  (void)options;  // no option changes how a central manager starts
  // Kept out of the core's constructor because open uses weak_from_this, which works only once
  // make_shared has finished. Callbacks may start from here on, so core_ must already be set.
  core_->open(this);
}

CBCentralManager::CBCentralManager(std::weak_ptr<CBCentralManagerDelegate> delegate,
                                   std::shared_ptr<DispatchQueue> queue)
    : CBCentralManager(std::move(delegate), std::move(queue), CBOptions{}) {}

// Can wait for a callback on another thread, so the caller must not hold a lock that a delegate
// callback needs. Queued closures may keep the core alive longer, but they find no owner and
// return.
CBCentralManager::~CBCentralManager() { core_->close(); }

CBManagerState CBCentralManager::state() const { return core_->state(); }

std::shared_ptr<CBCentralManagerDelegate> CBCentralManager::delegate() const { return core_->delegate(); }

void CBCentralManager::setDelegate(std::weak_ptr<CBCentralManagerDelegate> delegate) {
  core_->setDelegate(std::move(delegate));
}

void CBCentralManager::scanForPeripheralsWithServices(const std::optional<std::vector<CBUUID>>& serviceUUIDs,
                                                      const CBOptions& options) {
  auto duplicates = options.find(CBCentralManagerScanOptionAllowDuplicatesKey);
  // A missing key and a key set to false both mean one report per peripheral; the end test guards
  // the access to the entry.
  core_->scan(serviceUUIDs, duplicates != options.end() && duplicates->second);
}

// Like the destructor, this can wait for a discovery callback on another thread, so the same rule
// about locks holds.
void CBCentralManager::stopScan() { core_->stopScan(); }

bool CBCentralManager::isScanning() const { return core_->isScanning(); }

std::vector<std::shared_ptr<CBPeripheral>> CBCentralManager::retrievePeripheralsWithIdentifiers(
    const std::vector<std::string>& identifiers) {
  return core_->retrieve(identifiers);
}

void CBCentralManager::connectPeripheral(const std::shared_ptr<CBPeripheral>& peripheral, const CBOptions& options) {
  (void)options;
  core_->connect(peripheral);
}

void CBCentralManager::cancelPeripheralConnection(const std::shared_ptr<CBPeripheral>& peripheral) {
  core_->cancel(peripheral);
}

}  // namespace platform
