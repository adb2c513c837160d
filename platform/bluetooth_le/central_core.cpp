/*
 * Turns requests into calls on the backend's link, and the link's events into delegate callbacks
 * on queue_. Event handlers resolve the peripheral when the event arrives, then post a closure
 * that updates the shared object first and calls the delegate second, so the delegate sees the new
 * state. mutex_ guards the scan settings and the peripheral table, while delivery_ and owner_
 * together let close wait for running callbacks and stop later ones. The core must be owned by a
 * shared_ptr before open is called, since open hands out weak_from_this.
 */
#include "platform/bluetooth_le/central_core.h"

#include <algorithm>

#include "platform/closure.h"

namespace platform {

namespace {

// The cores whose callbacks the calling thread is running, innermost last.
thread_local std::vector<const CentralCore*> tDelivering;

// Marks the calling thread as running a callback of this core for the length of a scope. close
// looks for that mark to learn whether it was called from inside one of its own callbacks. A stack
// allows scopes of several cores to nest on one thread.
class DeliveringScope {
 public:
  explicit DeliveringScope(const CentralCore* core) { tDelivering.push_back(core); }
  ~DeliveringScope() { tDelivering.pop_back(); }
  DeliveringScope(const DeliveringScope&) = delete;
  DeliveringScope& operator=(const DeliveringScope&) = delete;
};

// A missing or empty filter lets everything through; otherwise one common UUID is enough. With the
// filter {A, B}, an advertisement of {B, C} matches, and one that lists no UUIDs does not.
bool matchesFilter(const std::optional<std::vector<CBUUID>>& filter, const std::vector<CBUUID>& advertised) {
  if (!filter || filter->empty()) return true;
  return std::any_of(filter->begin(), filter->end(), [&](const CBUUID& wanted) {
    return std::find(advertised.begin(), advertised.end(), wanted) != advertised.end();
  });
}

}  // namespace

CentralCore::CentralCore(std::weak_ptr<CBCentralManagerDelegate> delegate, std::shared_ptr<DispatchQueue> queue)
    : queue_(queue ? std::move(queue) : DispatchQueue::main()), delegate_(std::move(delegate)) {}

CentralCore::~CentralCore() = default;

void CentralCore::open(CBCentralManager* owner) {
  // Set before the link is opened: the backend can report events from then on, and a callback that
  // finds no owner is dropped.
  owner_.store(owner, std::memory_order_release);
  auto backend = bluetoothLEBackend();
  link_ = backend->openCentral(weak_from_this());
  // A backend that gives no link is replaced by the null backend's link, so that the state read
  // below has an object to ask.
  if (!link_) link_ = NullBluetoothLEBackend().openCentral(weak_from_this());
  state_.store(link_->state(), std::memory_order_release);
  // The delegate is looked up when the closure runs, so one set in the meantime gets this first
  // report.
  post([](CBCentralManager& central) {
    if (auto d = central.delegate()) d->centralManagerDidUpdateState(central);
  });
}

void CentralCore::close() {
  // Only the first call does the work; a later one returns at once, without waiting.
  if (closed_.exchange(true)) return;
  // Cleared before the wait. A callback that starts later finds null and returns, and one that has
  // already read the owner holds delivery_ shared, so the exclusive lock below waits for it. In
  // the reverse order a callback could start between the wait and the clearing.
  owner_.store(nullptr, std::memory_order_release);
  // Inside a callback this thread already holds delivery_ shared, and asking for it exclusively
  // would make the thread wait for itself.
  const bool inside = std::find(tDelivering.begin(), tDelivering.end(), this) != tDelivering.end();
  if (!inside) {
    // Waits for callbacks running on other threads.
    std::unique_lock<std::shared_mutex> wait(delivery_);
  }
  {
    std::lock_guard<std::mutex> g(mutex_);
    scanning_ = false;
  }
  // The link is closed but not released, so a pointer obtained from link() just before stays valid
  // as long as the core does.
  if (link_) link_->close();
}

BluetoothLECentralLink* CentralCore::link() { return closed_.load(std::memory_order_acquire) ? nullptr : link_.get(); }

// Returns a strong reference, so the delegate cannot go away during the call made on it.
std::shared_ptr<CBCentralManagerDelegate> CentralCore::delegate() const {
  std::lock_guard<std::mutex> g(mutex_);
  return delegate_.lock();
}

void CentralCore::setDelegate(std::weak_ptr<CBCentralManagerDelegate> delegate) {
  std::lock_guard<std::mutex> g(mutex_);
  delegate_ = std::move(delegate);
}

// The closure owns the core, which keeps its mutexes and tables alive until the queue has run it,
// even after the central manager is gone.
void CentralCore::post(CentralWork work) {
  auto self = shared_from_this();
  queue_->async([self, work = std::move(work)] {
    // Taken before the owner is read. Otherwise close could finish between the two steps, and work
    // would get a central manager that is already destroyed.
    std::shared_lock<std::shared_mutex> running(self->delivery_);
    CBCentralManager* owner = self->owner_.load(std::memory_order_acquire);
    if (!owner) return;
    DeliveringScope scope(self.get());
    invokeGuarded("Bluetooth LE callback", [&] { work(*owner); });
  });
}

// The lookup happens now, not on the queue: an event for an identifier that is not in the table is
// dropped. The delegate is read only after the state change has run.
void CentralCore::postPeripheral(const std::string& identifier, std::function<void(CBPeripheral&)> before,
                                 PeripheralWork work) {
  auto peripheral = knownPeripheral(identifier);
  if (!peripheral) return;
  post([peripheral, before = std::move(before), work = std::move(work)](CBCentralManager&) {
    if (before) before(*peripheral);
    if (auto d = peripheral->delegate()) work(*peripheral, *d);
  });
}

// Gives one object per identifier for the life of the core, since entries are never removed;
// callers can therefore compare pointers. The record's name is not stored here: retrieve and
// discovered set it under the peripheral's own mutex.
std::shared_ptr<CBPeripheral> CentralCore::peripheralFor(const PeripheralRecord& record) {
  std::lock_guard<std::mutex> g(mutex_);
  auto& slot = peripherals_[record.identifier];
  if (!slot) slot.reset(new CBPeripheral(record.identifier, weak_from_this()));
  return slot;
}

// Uses find rather than the index operator, so that asking for an unknown identifier adds no empty
// entry.
std::shared_ptr<CBPeripheral> CentralCore::knownPeripheral(const std::string& identifier) const {
  std::lock_guard<std::mutex> g(mutex_);
  auto it = peripherals_.find(identifier);
  return it == peripherals_.end() ? nullptr : it->second;
}

// Losing the link also ends every notification, so the flags are cleared, while services,
// characteristics and last values stay. Locks are taken from peripheral to service to
// characteristic; code that nests them must keep this order.
void CentralCore::setPeripheralState(CBPeripheral& peripheral, CBPeripheralState state) {
  std::lock_guard<std::mutex> g(peripheral.mutex_);
  peripheral.state_ = state;
  if (state == CBPeripheralState::Disconnected) {
    for (auto& service : peripheral.services_) {
      std::lock_guard<std::mutex> s(service->mutex_);
      for (auto& c : service->characteristics_) {
        std::lock_guard<std::mutex> cg(c->mutex_);
        c->notifying_ = false;
      }
    }
  }
}

// Walks copies of the lists, so no lock is held while comparing. Null means the handle has not
// been discovered yet, and the event handlers then skip the callback.
std::shared_ptr<CBCharacteristic> CentralCore::findCharacteristic(const CBPeripheral& peripheral,
                                                                  const std::string& handle) {
  for (const auto& service : peripheral.services()) {
    for (const auto& c : service->characteristics()) {
      if (c->handle() == handle) return c;
    }
  }
  return nullptr;
}

// --- Requests ----------------------------------------------------------------

void CentralCore::scan(const std::optional<std::vector<CBUUID>>& services, bool allowDuplicates) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    scanning_ = true;
    allowDuplicates_ = allowDuplicates;
    filter_ = services;
    // Forgetting the reported identifiers lets the new scan report each peripheral again, and the
    // new generation voids discoveries still queued from the scan before.
    reported_.clear();
    ++scanGeneration_;
  }
  // mutex_ is free by now, so a discovery reported from inside this call can take it.
  if (auto* l = link()) l->scan(services, allowDuplicates);
}

void CentralCore::stopScan() {
  {
    // Waits for a discovery being delivered on another thread. The mutex is recursive so that a
    // delegate may call stopScan from its discovery callback. It is taken before mutex_, as in
    // discovered.
    std::lock_guard<std::recursive_mutex> wait(scanDelivery_);
    std::lock_guard<std::mutex> g(mutex_);
    scanning_ = false;
    ++scanGeneration_;
  }
  if (auto* l = link()) l->stopScan();
}

bool CentralCore::isScanning() const {
  std::lock_guard<std::mutex> g(mutex_);
  return scanning_;
}

std::vector<std::shared_ptr<CBPeripheral>> CentralCore::retrieve(const std::vector<std::string>& identifiers) {
  std::vector<std::shared_ptr<CBPeripheral>> found;
  auto* l = link();
  if (!l) return found;
  for (const auto& id : identifiers) {
    auto record = l->retrieve(id);
    if (!record) continue;
    auto peripheral = peripheralFor(*record);
    {
      std::lock_guard<std::mutex> g(peripheral->mutex_);
      // A record without a name leaves the known name in place.
      if (record->name) peripheral->name_ = record->name;
    }
    found.push_back(std::move(peripheral));
  }
  return found;
}

void CentralCore::connect(const std::shared_ptr<CBPeripheral>& peripheral) {
  if (!peripheral) return;
  {
    // The state changes at once on the caller's thread; Connected follows only when the backend's
    // event runs on the queue.
    std::lock_guard<std::mutex> g(peripheral->mutex_);
    // A connected peripheral stays connected; the backend confirms again.
    if (peripheral->state_ != CBPeripheralState::Connected) peripheral->state_ = CBPeripheralState::Connecting;
  }
  // A peripheral that is known to this central only by another central's
  // object is taken in under its identifier.
  peripheralFor(PeripheralRecord{peripheral->identifier(), peripheral->name()});
  if (auto* l = link()) l->connect(peripheral->identifier());
}

void CentralCore::cancel(const std::shared_ptr<CBPeripheral>& peripheral) {
  if (!peripheral) return;
  {
    std::lock_guard<std::mutex> g(peripheral->mutex_);
    // Nothing to end, so the backend is not asked. A pending connect is in state Connecting and
    // does go on to the link.
    if (peripheral->state_ == CBPeripheralState::Disconnected) return;
    peripheral->state_ = CBPeripheralState::Disconnecting;
  }
  if (auto* l = link()) l->cancelConnection(peripheral->identifier());
}

// --- Events ------------------------------------------------------------------

void CentralCore::stateChanged(CBManagerState state) {
  // Stored on arrival, so state() can be ahead of the callbacks: after a quick off and on, both
  // callbacks may read PoweredOn.
  state_.store(state, std::memory_order_release);
  post([](CBCentralManager& central) {
    if (auto d = central.delegate()) d->centralManagerDidUpdateState(central);
  });
}

void CentralCore::discovered(const AdvertisementRecord& advertisement) {
  std::uint64_t generation;
  {
    std::lock_guard<std::mutex> g(mutex_);
    // The filter comes before the duplicate check, so an advertisement without the wanted UUID
    // does not use up the peripheral's single report; a later one that carries it is still
    // delivered.
    if (!scanning_ || !matchesFilter(filter_, advertisement.serviceUUIDs)) return;
    if (!allowDuplicates_ && !reported_.insert(advertisement.peripheral.identifier).second) return;
    generation = scanGeneration_;
  }
  auto peripheral = peripheralFor(advertisement.peripheral);
  auto self = shared_from_this();
  post([self, peripheral, advertisement, generation](CBCentralManager& central) {
    // Held through the delegate call, which is what stopScan waits for.
    std::lock_guard<std::recursive_mutex> hold(self->scanDelivery_);
    {
      std::lock_guard<std::mutex> g(self->mutex_);
      // Checked again because time has passed in the queue. A discovery queued in generation 3 is
      // dropped after stopScan (4) and a new scan (5), although scanning_ is true again.
      if (!self->scanning_ || self->scanGeneration_ != generation) return;
    }
    {
      std::lock_guard<std::mutex> g(peripheral->mutex_);
      if (advertisement.peripheral.name) peripheral->name_ = advertisement.peripheral.name;
    }
    if (auto d = central.delegate()) {
      d->centralManager(central, DidDiscoverPeripheral{}, peripheral, advertisement.data, advertisement.rssi);
    }
  });
}

void CentralCore::connected(const std::string& identifier) {
  auto peripheral = knownPeripheral(identifier);
  if (!peripheral) return;
  post([peripheral](CBCentralManager& central) {
    // Set on the queue rather than on arrival, so the state changes in step with the callbacks.
    setPeripheralState(*peripheral, CBPeripheralState::Connected);
    if (auto d = central.delegate()) d->centralManager(central, DidConnectPeripheral{}, peripheral);
  });
}

void CentralCore::failedToConnect(const std::string& identifier, const CBError& error) {
  auto peripheral = knownPeripheral(identifier);
  if (!peripheral) return;
  post([peripheral, error](CBCentralManager& central) {
    setPeripheralState(*peripheral, CBPeripheralState::Disconnected);
    if (auto d = central.delegate()) d->centralManager(central, DidFailToConnectPeripheral{}, peripheral, error);
  });
}

void CentralCore::disconnected(const std::string& identifier, const CBErrorRef& error) {
  auto peripheral = knownPeripheral(identifier);
  if (!peripheral) return;
  post([peripheral, error](CBCentralManager& central) {
    setPeripheralState(*peripheral, CBPeripheralState::Disconnected);
    if (auto d = central.delegate()) d->centralManager(central, DidDisconnectPeripheral{}, peripheral, error);
  });
}

void CentralCore::discoveredServices(const std::string& identifier, const std::vector<ServiceRecord>& services,
                                     const CBErrorRef& error) {
  postPeripheral(
      identifier,
      [services, error](CBPeripheral& p) {
        // A failed discovery leaves the list as it was; the delegate still gets the error.
        if (error) return;
        std::lock_guard<std::mutex> g(p.mutex_);
        std::vector<std::shared_ptr<CBService>> next;
        for (const auto& record : services) {
          // Matching by handle keeps the existing object, so pointers the app holds and
          // characteristics already found stay in use.
          auto same = std::find_if(p.services_.begin(), p.services_.end(),
                                   [&](const auto& s) { return s->handle() == record.handle; });
          if (same != p.services_.end()) {
            next.push_back(*same);
          } else {
            next.push_back(std::shared_ptr<CBService>(
                new CBService(record.handle, record.uuid, record.primary, p.weak_from_this())));
          }
        }
        // Entries found by an earlier discovery stay.
        for (const auto& s : p.services_) {
          // With A and B known and B and C reported, the list becomes B, C, A.
          if (std::find(next.begin(), next.end(), s) == next.end()) next.push_back(s);
        }
        p.services_ = std::move(next);
      },
      [error](CBPeripheral& p, CBPeripheralDelegate& d) { d.peripheral(p, DidDiscoverServices{}, error); });
}

void CentralCore::discoveredCharacteristics(const std::string& identifier, const std::string& serviceHandle,
                                            const std::vector<CharacteristicRecord>& characteristics,
                                            const CBErrorRef& error) {
  // A holder shared by both closures: the first puts the service in, the second passes it to the
  // delegate.
  auto service = std::make_shared<std::shared_ptr<CBService>>();
  postPeripheral(
      identifier,
      [serviceHandle, characteristics, error, service](CBPeripheral& p) {
        for (const auto& s : p.services()) {
          if (s->handle() == serviceHandle) *service = s;
        }
        // The service is looked up before the error is tested, so a failure can be reported with
        // the service it concerns.
        if (!*service || error) return;
        CBService& s = **service;
        std::lock_guard<std::mutex> g(s.mutex_);
        for (const auto& record : characteristics) {
          auto same = std::find_if(s.characteristics_.begin(), s.characteristics_.end(),
                                   [&](const auto& c) { return c->handle() == record.handle; });
          // Only new handles are added; a known characteristic keeps its object, value and
          // notifying flag.
          if (same == s.characteristics_.end()) {
            s.characteristics_.push_back(
                std::shared_ptr<CBCharacteristic>(new CBCharacteristic(record.handle, record.uuid, *service)));
          }
        }
      },
      [error, service](CBPeripheral& p, CBPeripheralDelegate& d) {
        if (*service) d.peripheral(p, DidDiscoverCharacteristicsForService{}, *service, error);
      });
}

void CentralCore::updatedNotificationState(const std::string& identifier, const std::string& handle,
                                           bool notifying, const CBErrorRef& error) {
  auto characteristic = std::make_shared<std::shared_ptr<CBCharacteristic>>();
  postPeripheral(
      identifier,
      [handle, notifying, error, characteristic](CBPeripheral& p) {
        *characteristic = findCharacteristic(p, handle);
        // After a failure the flag keeps its earlier value.
        if (!*characteristic || error) return;
        std::lock_guard<std::mutex> g((*characteristic)->mutex_);
        (*characteristic)->notifying_ = notifying;
      },
      [error, characteristic](CBPeripheral& p, CBPeripheralDelegate& d) {
        if (*characteristic) d.peripheral(p, DidUpdateNotificationStateForCharacteristic{}, *characteristic, error);
      });
}

// Changes no state: a write does not touch the characteristic's stored value.
void CentralCore::wroteValue(const std::string& identifier, const std::string& handle, const CBErrorRef& error) {
  auto characteristic = std::make_shared<std::shared_ptr<CBCharacteristic>>();
  postPeripheral(
      identifier, [handle, characteristic](CBPeripheral& p) { *characteristic = findCharacteristic(p, handle); },
      [error, characteristic](CBPeripheral& p, CBPeripheralDelegate& d) {
        if (*characteristic) d.peripheral(p, DidWriteValueForCharacteristic{}, *characteristic, error);
      });
}

void CentralCore::updatedValue(const std::string& identifier, const std::string& handle, const CBBytes& value,
                               const CBErrorRef& error) {
  auto characteristic = std::make_shared<std::shared_ptr<CBCharacteristic>>();
  postPeripheral(
      identifier,
      [handle, value, error, characteristic](CBPeripheral& p) {
        *characteristic = findCharacteristic(p, handle);
        // An error keeps the last good value. Otherwise each queued update stores its own bytes
        // just before its own callback, so on a serial queue the delegate reads the value that
        // belongs to the call.
        if (!*characteristic || error) return;
        std::lock_guard<std::mutex> g((*characteristic)->mutex_);
        (*characteristic)->value_ = value;
      },
      [error, characteristic](CBPeripheral& p, CBPeripheralDelegate& d) {
        if (*characteristic) d.peripheral(p, DidUpdateValueForCharacteristic{}, *characteristic, error);
      });
}

}  // namespace platform
