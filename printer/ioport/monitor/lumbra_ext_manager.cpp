// The monitor's lifecycle: connect and disconnect behind the busy guard, the
// open and release of the port on the monitor's serial queue, the start and
// stop of the polling tasks, and following an accessory that goes and comes
// back.

#include "printer/ioport/monitor/lumbra_ext_manager.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>

#include "platform/accessory.h"
#include "platform/log.h"

namespace printer {

namespace {

constexpr std::uint8_t kReaderOpenCommand[] = {0x1B, 0x1D, 0x42, 0x33};

bool startsWith(const std::optional<std::string>& text, std::string_view prefix) {
  return text && std::string_view(*text).starts_with(prefix);
}

bool startsWithUpperCased(const std::optional<std::string>& text, std::string_view prefix) {
  if (!text || text->size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>((*text)[i])) != prefix[i]) return false;
  }
  return true;
}

bool watchesPrinter(LumbraExtManagerType type) {
  return type == LumbraExtManagerType::PrinterOnly || type == LumbraExtManagerType::PrinterAndBarcodeReader;
}

bool watchesBarcodeReader(LumbraExtManagerType type) {
  return type == LumbraExtManagerType::PrinterAndBarcodeReader || type == LumbraExtManagerType::BarcodeReaderOnly;
}

}  // namespace

// Holds the busy flag for a guarded operation and gives it back, with the
// events deferred meanwhile, however the operation ends.
class LumbraExtManager::Guard {
 public:
  explicit Guard(LumbraExtManager& manager) : manager_(manager) {}
  ~Guard() { manager_.endGuarded(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  LumbraExtManager& manager_;
};

// --- Creation -----------------------------------------------------------------

std::shared_ptr<LumbraExtManager> LumbraExtManager::initWithType(LumbraExtManagerType type,
                                                                 std::optional<std::string> portName,
                                                                 std::optional<std::string> portSettings,
                                                                 std::uint64_t ioTimeoutMillis) {
  return std::shared_ptr<LumbraExtManager>(
      new LumbraExtManager(type, std::move(portName), std::move(portSettings), ioTimeoutMillis));
}

LumbraExtManager::LumbraExtManager(LumbraExtManagerType type, std::optional<std::string> portName,
                                   std::optional<std::string> portSettings, std::uint64_t ioTimeoutMillis)
    : dispatchGroup(std::make_shared<platform::DispatchGroup>()),
      portQueue_(platform::DispatchQueue::createSerial("LumbraExtManager.port")) {
  settings_.type = type;
  settings_.portName = std::move(portName);
  settings_.portSettings = std::move(portSettings);
  settings_.ioTimeoutMillis = ioTimeoutMillis;
}

LumbraExtManager::~LumbraExtManager() {
  // Nothing else holds the monitor now, so no task runs and no guarded
  // operation is under way: this only stops following the accessory.
  disconnect();
}

// --- Accessors ----------------------------------------------------------------

std::shared_ptr<LumbraExtManagerDelegate> LumbraExtManager::delegate() const {
  const std::weak_ptr<LumbraExtManagerDelegate>* slot = delegate_.load(std::memory_order_acquire);
  return slot ? slot->lock() : nullptr;
}

void LumbraExtManager::setDelegate(std::weak_ptr<LumbraExtManagerDelegate> delegate) {
  std::lock_guard<std::mutex> g(settingsLock_);
  const std::weak_ptr<LumbraExtManagerDelegate>* current = delegate_.load(std::memory_order_relaxed);
  // The same delegate again needs no new slot.
  if (current && !current->owner_before(delegate) && !delegate.owner_before(*current)) return;
  delegateSlots_.push_back(std::make_unique<const std::weak_ptr<LumbraExtManagerDelegate>>(std::move(delegate)));
  delegate_.store(delegateSlots_.back().get(), std::memory_order_release);
}

LumbraExtManagerType LumbraExtManager::type() const {
  std::lock_guard<std::mutex> g(settingsLock_);
  return settings_.type;
}

void LumbraExtManager::setType(LumbraExtManagerType type) {
  std::lock_guard<std::mutex> g(settingsLock_);
  settings_.type = type;
}

std::optional<std::string> LumbraExtManager::portName() const {
  std::lock_guard<std::mutex> g(settingsLock_);
  return settings_.portName;
}

void LumbraExtManager::setPortName(std::optional<std::string> portName) {
  std::lock_guard<std::mutex> g(settingsLock_);
  settings_.portName = std::move(portName);
}

std::optional<std::string> LumbraExtManager::portSettings() const {
  std::lock_guard<std::mutex> g(settingsLock_);
  return settings_.portSettings;
}

void LumbraExtManager::setPortSettings(std::optional<std::string> portSettings) {
  std::lock_guard<std::mutex> g(settingsLock_);
  settings_.portSettings = std::move(portSettings);
}

std::uint64_t LumbraExtManager::ioTimeoutMillis() const {
  std::lock_guard<std::mutex> g(settingsLock_);
  return settings_.ioTimeoutMillis;
}

void LumbraExtManager::setIoTimeoutMillis(std::uint64_t ioTimeoutMillis) {
  std::lock_guard<std::mutex> g(settingsLock_);
  settings_.ioTimeoutMillis = ioTimeoutMillis;
}

LumbraExtManager::Settings LumbraExtManager::settings() const {
  std::lock_guard<std::mutex> g(settingsLock_);
  return settings_;
}

void LumbraExtManager::resetStatuses() {
  printerStatus_ = LumbraExtManagerPrinterStatus::Invalid;
  printerPaperStatus_ = LumbraExtManagerPrinterPaperStatus::Invalid;
  printerCoverStatus_ = LumbraExtManagerPrinterCoverStatus::Invalid;
  cashDrawerStatus_ = LumbraExtManagerCashDrawerStatus::Invalid;
  barcodeReaderStatus_ = LumbraExtManagerBarcodeReaderStatus::Invalid;
}

// --- The busy guard -------------------------------------------------------------

bool LumbraExtManager::tryBeginGuarded() {
  std::lock_guard<std::mutex> g(methodUsedLock);
  if (methodUsed) return false;
  methodUsed = true;
  return true;
}

bool LumbraExtManager::waitAndBeginGuarded() {
  // The running operation ends within its port's time-outs.
  std::unique_lock<std::mutex> l(methodUsedLock);
  methodUsedChanged_.wait(l, [&] { return !methodUsed; });
  methodUsed = true;
  return true;
}

void LumbraExtManager::endGuarded() {
  std::vector<AccessoryChange> deferred;
  {
    std::lock_guard<std::mutex> g(methodUsedLock);
    methodUsed = false;
    deferred.swap(deferred_);
    methodUsedChanged_.notify_all();
  }
  if (deferred.empty()) return;
  // Handled afresh on the main thread, in the order they came.
  const std::weak_ptr<LumbraExtManager> weak = weak_from_this();
  for (AccessoryChange change : deferred) {
    platform::DispatchQueue::main()->async([weak, change] {
      if (auto self = weak.lock()) self->handleAccessory(change);
    });
  }
}

// --- connect and disconnect -----------------------------------------------------

bool LumbraExtManager::connect() {
  if (!tryBeginGuarded()) return false;
  Guard guard(*this);
  if (active) return true;
  resetStatuses();
  if (followsAccessory(portName())) startFollowingAccessories();
  const bool result = connectInternal();
  active = true;
  return result;
}

bool LumbraExtManager::disconnect() {
  // Off the main thread a disconnect waits for the running operation, so
  // that a caller that ignores the answer never leaves a monitor watching.
  const bool began = platform::isMainThread() ? tryBeginGuarded() : waitAndBeginGuarded();
  if (!began) return false;
  Guard guard(*this);
  if (!active) return true;
  const bool result = disconnectInternal();
  stopFollowingAccessories();
  resetStatuses();
  active = false;
  // Events of the accessory that came meanwhile concern the monitor no more.
  std::lock_guard<std::mutex> g(methodUsedLock);
  deferred_.clear();
  return result;
}

// --- Open and release -------------------------------------------------------------

void LumbraExtManager::onPortQueue(const platform::Closure& work) {
  if (portQueue_->isCurrent()) {
    work();
  } else {
    portQueue_->sync(work);
  }
}

bool LumbraExtManager::connectInternal() {
  if (port_.load()) return true;
  const Settings s = settings();
  onPortQueue([&] { openPort(s); });
  if (!port_.load()) return false;
  // At 1 while no task runs: this takes it to 0 at once.
  terminateTaskSemaphore.wait();
  startTasks(type());
  return true;
}

void LumbraExtManager::openPort(const Settings& s) {
  const std::uint32_t timeout =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(s.ioTimeoutMillis, std::numeric_limits<std::uint32_t>::max()));
  std::shared_ptr<DAZera> opened = DAZera::getPort(s.portName, s.portSettings, timeout);
  if (!opened) return;
  try {
    // A Bluetooth printer needs a moment after its link comes up.
    if (startsWithUpperCased(s.portName, "BT:")) platform::sleepFor(std::chrono::milliseconds(200));
    VuvaPrinterStatus_2 status{};
    opened->getParsedStatus(&status, 2);
    if (watchesBarcodeReader(s.type)) {
      opened->writePort(kReaderOpenCommand, sizeof kReaderOpenCommand, 0, sizeof kReaderOpenCommand);
    }
  } catch (...) {
    DAZera::releasePort(opened);
    return;
  }
  port_.store(std::move(opened));
}

void LumbraExtManager::startTasks(LumbraExtManagerType type) {
  const std::shared_ptr<LumbraExtManager> self = shared_from_this();
  const auto global = platform::DispatchQueue::global();
  if (watchesPrinter(type)) global->async(dispatchGroup, [self] { self->watchPrinterTask(); });
  if (watchesBarcodeReader(type)) global->async(dispatchGroup, [self] { self->watchBarcodeReaderTask(); });
}

bool LumbraExtManager::disconnectInternal() {
  if (!port_.load()) return true;
  // One signal stops both tasks: each passes it on as it ends.
  terminateTaskSemaphore.signal();
  dispatchGroup->wait();
  onPortQueue([&] {
    std::shared_ptr<DAZera> released = port_.exchange(nullptr);
    try {
      DAZera::releasePort(released);
    } catch (...) {
      // The port is gone either way.
    }
  });
  return true;
}

// --- Accessories ------------------------------------------------------------------

bool LumbraExtManager::followsAccessory(const std::optional<std::string>& portName) {
  return startsWith(portName, "BT:") || startsWith(portName, "USB:");
}

void LumbraExtManager::startFollowingAccessories() {
  platform::EAAccessoryManager::sharedAccessoryManager().registerForLocalNotifications();
  auto& center = platform::NotificationCenter::defaultCenter();
  // The observers hold the monitor weakly: a Waiting monitor dies with its
  // owner.
  const std::weak_ptr<LumbraExtManager> weak = weak_from_this();
  connectObserver_ = platform::ScopedObserver(
      center, center.addObserver(platform::EAAccessoryDidConnectNotification, nullptr,
                                 [weak](const platform::Notification& n) {
                                   if (auto self = weak.lock()) self->didAccessoryConnect(n);
                                 }));
  disconnectObserver_ = platform::ScopedObserver(
      center, center.addObserver(platform::EAAccessoryDidDisconnectNotification, nullptr,
                                 [weak](const platform::Notification& n) {
                                   if (auto self = weak.lock()) self->didAccessoryDisconnect(n);
                                 }));
  following_ = true;
}

void LumbraExtManager::stopFollowingAccessories() {
  if (!following_) return;
  disconnectObserver_.reset();
  connectObserver_.reset();
  platform::EAAccessoryManager::sharedAccessoryManager().unregisterForLocalNotifications();
  following_ = false;
}

bool LumbraExtManager::matchesAccessory(const platform::Notification& notification) const {
  const auto* held = notification.info<std::shared_ptr<platform::EAAccessory>>(platform::EAAccessoryKey);
  if (held == nullptr || !*held) return false;
  const platform::EAAccessory& accessory = **held;
  const std::optional<std::string> name = portName();
  std::string_view rest;
  if (startsWith(name, "BT:")) {
    rest = std::string_view(*name).substr(3);
  } else if (startsWith(name, "USB:")) {
    rest = std::string_view(*name).substr(4);
  } else {
    return false;
  }
  // An empty rest never names an accessory.
  if (rest.empty() || accessory.name() != rest) return false;
  const auto& protocols = accessory.protocolStrings();
  return std::find(protocols.begin(), protocols.end(), platform::kPrinterAccessoryProtocol) != protocols.end();
}

void LumbraExtManager::didAccessoryConnect(const platform::Notification& notification) {
  if (matchesAccessory(notification)) handleAccessory(AccessoryChange::Connect);
}

void LumbraExtManager::didAccessoryDisconnect(const platform::Notification& notification) {
  if (matchesAccessory(notification)) handleAccessory(AccessoryChange::Disconnect);
}

void LumbraExtManager::handleAccessory(AccessoryChange change) {
  {
    std::lock_guard<std::mutex> g(methodUsedLock);
    if (methodUsed) {
      // Handled when the running operation ends.
      deferred_.push_back(change);
      return;
    }
    methodUsed = true;
  }
  // The open and the release wait for the printer; the main thread does not.
  const std::shared_ptr<LumbraExtManager> self = shared_from_this();
  portQueue_->async([self, change] {
    Guard guard(*self);
    // A monitor made idle meanwhile follows nothing.
    if (!self->active) return;
    if (change == AccessoryChange::Connect) {
      bool reopened = false;
      {
        // A print job keeps its own reference to the port while it holds
        // the lock; waiting for the lock makes the release below the last
        // reference, so that the port's Bluetooth name is free for the new
        // open.
        std::lock_guard<platform::RecursiveLock> noJob(self->lock_);
        // A port from before the accessory went is dead: open it anew.
        std::shared_ptr<DAZera> old = self->port();
        bool alive = false;
        if (old) {
          try {
            alive = old->connected();
          } catch (...) {
            alive = false;
          }
        }
        const bool dead = old && !alive;
        old.reset();
        if (dead) self->disconnectInternal();
        reopened = self->connectInternal();
      }
      self->deliver(reopened ? LumbraExtManagerEvent::AccessoryConnectSuccess
                             : LumbraExtManagerEvent::AccessoryConnectFailure);
    } else {
      self->disconnectInternal();
      self->deliver(LumbraExtManagerEvent::AccessoryDisconnect);
    }
  });
}

}  // namespace printer
