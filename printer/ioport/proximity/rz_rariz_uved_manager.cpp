/*
 * Bluetooth advertisements are turned into a MAC text and, while a scan runs, fed to a smoothing
 * record per MAC, whose output goes to the delegate with the port found in the registry index.
 * Scanning and calibration exclude each other through one flag; during a calibration the same
 * advertisement callback collects raw samples instead of updating records. Repeating timers renew
 * the scan and drop silent records. Registry changes keep the settings and their MAC index in step
 * under one lock, and results are copied out of the locks before the delegate is called.
 */
#include "printer/ioport/proximity/rz_rariz_uved_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/worker_pool.h"
#include "printer/ioport/port_exception.h"

namespace printer {

// Read and written with _lockStartScanFlag held; startScan and calibrateActionArea both refuse to
// begin while it is set.
bool scanStart = false;
bool toCalibrateActionArea = false;
bool isEnoughDataForActionArea = false;
std::shared_ptr<platform::Timer> repeatTimer;
// Compared as exact text with the MAC of an advertisement, so letter case and colons must match.
std::string macAddrForActionArea;
std::vector<std::int32_t> rssiDataForActionArea;
ProximityLock _lockMutableSettingsFlag;
ProximityLock _lockStartScanFlag;
ProximityLock _lockCalibrateActionAreaFlag;
ProximityLock _lockRssiDataFlag;

namespace {

using namespace std::chrono_literals;
using Guard = std::lock_guard<ProximityLock>;

constexpr std::int32_t kUnknownRSSI = 127;
constexpr std::size_t kCalibrationSamples = 15;
// 14 sleeps of 500 ms give the 7 s limit; the sample flag is checked once more after the last
// sleep.
constexpr int kCalibrationPolls = 14;
constexpr auto kStaleAfter = 5s;
constexpr char kDuplicateStart[] = "A duplicate execution reuest with 'startScan' or 'calibrateActionArea' was found.";

// A function-local static is built on first use, so the lock is ready even for a call made during
// static initialization.
std::mutex& classLock() {
  static std::mutex m;
  return m;
}
// The one manager, never destroyed.
std::shared_ptr<RZRarizUVEDManager>& theManager() {
  // The timer callbacks hold a plain pointer to the manager, which stays valid because this
  // reference is never given up.
  static auto* m = new std::shared_ptr<RZRarizUVEDManager>();
  return *m;
}

// Without this option Core Bluetooth merges repeated advertisements of a peripheral into one
// event, and smoothing, calibration and the stale check all need the repeats.
platform::CBOptions duplicatesAllowed() { return {{platform::CBCentralManagerScanOptionAllowDuplicatesKey, true}}; }

// long may be wider than 32 bits, so an out-of-range reading saturates at the limit instead of
// wrapping.
std::int32_t clampRSSI(long rssi) {
  return static_cast<std::int32_t>(std::clamp<long>(rssi, std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// The check and the publication happen under one hold of the class lock, so two threads cannot
// both create a manager.
std::shared_ptr<RZRarizUVEDManager> RZRarizUVEDManager::init() {
  std::lock_guard<std::mutex> g(classLock());
  if (theManager()) return nullptr;
  std::shared_ptr<RZRarizUVEDManager> m(new RZRarizUVEDManager());
  m->manager = std::make_unique<platform::CBCentralManager>(m, platform::DispatchQueue::global());
  theManager() = m;
  return m;
}

// The class lock is released before init, which takes it again and would deadlock otherwise. If
// another thread creates the manager in between, init returns null and the last lines pick up that
// thread's manager.
std::shared_ptr<RZRarizUVEDManager> RZRarizUVEDManager::sharedManager() {
  {
    std::lock_guard<std::mutex> g(classLock());
    if (theManager()) return theManager();
  }
  if (auto made = init()) return made;
  std::lock_guard<std::mutex> g(classLock());
  return theManager();
}

// --- Scanning ------------------------------------------------------------------

bool RZRarizUVEDManager::isLECapableHardware() const {
  // Core Bluetooth reports its state some time after the central is created, so state 0 (unknown)
  // is polled every 100 ms for up to 1 s. State 5 is powered on; 1 to 4 end the wait at once.
  for (int i = 0; i < 10; ++i) {
    const auto state = static_cast<long>(manager->state());
    if (state == 0) {
      platform::sleepFor(100ms);
    } else if (state >= 1 && state <= 4) {
      return false;
    } else if (state == 5) {
      return true;
    }
  }
  return false;
}

bool RZRarizUVEDManager::startScan() {
  // Checked before the scan lock is taken, so the wait of up to 1 s does not hold up stopScan.
  if (!isLECapableHardware()) {
    platform::log("Bluetooth Low Energy is not supported.");
    return false;
  }
  Guard g(_lockStartScanFlag);
  if (scanStart) {
    platform::log(kDuplicateStart);
    return false;
  }
  // A dispatch worker's run loop is one nobody runs: its timers would never
  // fire there.
  std::shared_ptr<platform::RunLoop> loop =
      platform::isWorkerPoolThread() ? platform::RunLoop::main() : platform::RunLoop::current();
  RZRarizUVEDManager* self = this;
  p_restartScanTimer = platform::Timer::scheduled(
      120s, true, [self](platform::Timer& t) { self->restartScan(t); }, loop);
  // Starts the first scan now; otherwise nothing would be scanned until the timer's first turn
  // after 120 s.
  p_restartScanTimer->fire();
  repeatTimer = platform::Timer::scheduled(
      5s, true, [self](platform::Timer&) { self->eventRepeatTimer(); }, loop);
  scanStart = true;
  return true;
}

bool RZRarizUVEDManager::startScan(std::uint64_t n) {
  if (n == 0) return false;
  // Stored before the start and kept even when the start is refused; the advertisement callback
  // reads it anew for each reading.
  samplingNumber_.store(n);
  return startScan();
}

// Takes no lock, because startScan fires it while holding the scan lock.
void RZRarizUVEDManager::restartScan(platform::Timer&) {
  manager->stopScan();
  manager->scanForPeripheralsWithServices(
      std::vector<platform::CBUUID>{platform::CBUUID::UUIDWithString(kProximityDongleService)}, duplicatesAllowed());
}

// The caller holds the scan lock; the calibration lock is taken inside it, in the agreed order.
// The collected samples are left in place because calibrateActionArea fetches them after stopping.
void RZRarizUVEDManager::stopScanLocked() {
  manager->stopScan();
  // Both timers are null when a calibration is being stopped, since only startScan creates them.
  if (p_restartScanTimer) p_restartScanTimer->invalidate();
  p_restartScanTimer.reset();
  if (repeatTimer) repeatTimer->invalidate();
  repeatTimer.reset();
  {
    Guard c(_lockCalibrateActionAreaFlag);
    toCalibrateActionArea = false;
    calibrating_.store(false, std::memory_order_release);
  }
  scanStart = false;
}

void RZRarizUVEDManager::stopScan() {
  Guard g(_lockStartScanFlag);
  stopScanLocked();
}

void RZRarizUVEDManager::eventRepeatTimer() {
  const auto delegate = this->delegate();
  const bool answers = delegate && delegate->respondsToDidUpdateState();
  // Gets entries only when the delegate exists and answers, so the reporting loop at the end needs
  // no null check.
  std::vector<std::string> gone;
  {
    Guard g(_lockRssiDataFlag);
    const platform::TimePoint now = platform::now();
    for (auto it = rssiData.begin(); it != rssiData.end();) {
      // An age of exactly 5 s already counts as stale. With checks 5 s apart, a dongle last heard
      // 1 s before one check survives it and is reported at the next, about 6 s after its last
      // advertisement.
      if (now - it->second.lastUpdate < kStaleAfter) {
        ++it;
        continue;
      }
      // A delegate that does not hear of it keeps every record.
      if (!answers) break;
      // The key is copied before erase destroys it, and erase hands back the next position to go
      // on from.
      gone.push_back(it->first);
      it = rssiData.erase(it);
    }
  }
  // Reported with no lock held, so the delegate may ask the manager anything.
  for (const auto& mac : gone) delegate->didUpdateState(getPortNameFromMACAddr(mac).value_or(""), mac);
}

// --- Advertisements ------------------------------------------------------------

std::string RZRarizUVEDManager::getMACAddressFromName(const std::string& name) {
  // The first two characters are skipped and those after the fourteenth ignored: "xx001122AABBCC"
  // gives "00:11:22:AA:BB:CC". Nothing checks for hex digits, so the result can be any text.
  if (name.size() < 14) return name;
  std::string mac;
  for (std::size_t i = 2; i < 14; i += 2) {
    if (!mac.empty()) mac += ':';
    mac += name.substr(i, 2);
  }
  return mac;
}

// Manufacturer data must be present even when the MAC then comes from the peripheral's name.
std::optional<std::string> RZRarizUVEDManager::macOf(const std::shared_ptr<platform::CBPeripheral>& peripheral,
                                                    const platform::CBAdvertisementData& data) {
  const auto it = data.find(platform::CBAdvertisementDataManufacturerDataKey);
  if (it == data.end()) return std::nullopt;
  const platform::CBBytes& d = it->second;
  if (d.size() < 2) return std::nullopt;
  // With this prefix the MAC is bytes 2 to 7: FF FF 00 1A 2B 3C 4D 5E gives "00:1A:2B:3C:4D:5E".
  // Shorter data gives nothing and does not fall back to the name. The digits are upper case, and
  // the registry is searched by exact text.
  if (d[0] == 0xFF && d[1] == 0xFF) {
    if (d.size() < 8) return std::nullopt;
    // Six pairs and five colons make 17 characters, plus the terminating null.
    char mac[18];
    std::snprintf(mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X", d[2], d[3], d[4], d[5], d[6], d[7]);
    return std::string(mac);
  }
  const std::optional<std::string> name = peripheral ? peripheral->name() : std::nullopt;
  if (!name) return std::nullopt;
  return getMACAddressFromName(*name);
}

// Nothing to do here: isLECapableHardware asks for the state itself when a scan is to start.
void RZRarizUVEDManager::centralManagerDidUpdateState(platform::CBCentralManager&) {}

void RZRarizUVEDManager::centralManager(platform::CBCentralManager&, platform::DidDiscoverPeripheral,
                                        const std::shared_ptr<platform::CBPeripheral>& peripheral,
                                        const platform::CBAdvertisementData& advertisementData, long RSSI) {
  const auto delegate = this->delegate();
  // Without a delegate the advertisement ends here, so neither calibration samples nor signal
  // records are taken.
  if (!delegate) return;
  const std::optional<std::string> found = macOf(peripheral, advertisementData);
  if (!found) return;
  const std::string& mac = *found;
  if (RSSI == platform::kCBRSSIUnavailable) return;
  // The hex form never contains an S, so this drops only texts taken from a peripheral's name.
  if (mac.find("SM") != std::string::npos) return;
  const std::int32_t raw = clampRSSI(RSSI);
  if (calibrating_.load(std::memory_order_acquire)) {
    Guard c(_lockCalibrateActionAreaFlag);
    // Checked again under the lock, as the calibration may have ended since the atomic was read.
    if (toCalibrateActionArea) {
      if (mac == macAddrForActionArea && !isEnoughDataForActionArea) {
        rssiDataForActionArea.push_back(raw);
        if (rssiDataForActionArea.size() >= kCalibrationSamples) isEnoughDataForActionArea = true;
      }
      // During a calibration other dongles' advertisements end here too, so no record changes and
      // nothing is reported.
      return;
    }
  }
  std::optional<std::int32_t> out;
  {
    Guard r(_lockRssiDataFlag);
    const platform::TimePoint now = platform::now();
    const auto it = rssiData.find(mac);
    if (it == rssiData.end()) {
      // The first reading of a MAC only creates its record; the delegate hears of the dongle from
      // a later reading at the earliest.
      rssiData.emplace(std::piecewise_construct, std::forward_as_tuple(mac),
                       std::forward_as_tuple(samplingNumber(), raw, now));
      return;
    }
    out = it->second.add(raw, samplingNumber(), now);
  }
  // The record is updated before this test, so getRSSI works even for a delegate that does not
  // answer discoveries.
  if (!out || !delegate->respondsToDidDiscoverPort()) return;
  std::optional<std::pair<std::string, std::int64_t>> port;
  {
    Guard s(_lockMutableSettingsFlag);
    // Copied out so that the delegate can be called after the registry lock is released.
    port = portOfLocked(mac);
  }
  if (port) {
    // Entries given with setSettings may carry other numbers, so the delegate can receive a device
    // type that is neither Printer nor VezIder.
    delegate->didDiscoverPort(port->first, static_cast<RarizUVEDDeviceType>(port->second), mac, *out);
  } else {
    delegate->didDiscoverPort("", static_cast<RarizUVEDDeviceType>(0), mac, *out);
  }
}

// --- Calibration and signal strength -------------------------------------------

std::int32_t RZRarizUVEDManager::calibrateActionArea(const std::string& MACAddr) {
  {
    // Held until the scan runs and scanStart is set, so a competing startScan or calibration
    // cannot slip in halfway.
    Guard g(_lockStartScanFlag);
    if (scanStart) {
      platform::log(kDuplicateStart);
      return kUnknownRSSI;
    }
    {
      Guard c(_lockCalibrateActionAreaFlag);
      macAddrForActionArea = MACAddr;
      rssiDataForActionArea.clear();
      toCalibrateActionArea = true;
      calibrating_.store(true, std::memory_order_release);
      isEnoughDataForActionArea = false;
    }
    // No service filter here, unlike restartScan; the advertisement callback picks out the dongle
    // by its MAC.
    manager->scanForPeripheralsWithServices(std::nullopt, duplicatesAllowed());
    scanStart = true;
  }
  for (int sleeps = 0;; ++sleeps) {
    {
      Guard c(_lockCalibrateActionAreaFlag);
      if (isEnoughDataForActionArea) break;
    }
    if (sleeps == kCalibrationPolls) break;
    platform::sleepFor(500ms);
  }
  // Stopping clears the calibration flag under its lock, so no sample can arrive after the swap
  // below. The scan lock must be free here, as stopScan takes it.
  stopScan();
  std::vector<std::int32_t> samples;
  {
    Guard c(_lockCalibrateActionAreaFlag);
    samples.swap(rssiDataForActionArea);
  }
  if (samples.size() < kCalibrationSamples) return kUnknownRSSI;
  std::int32_t largest = -127;
  std::int32_t second = -127;
  // The first four samples are skipped, leaving eleven. Taking the second largest keeps one stray
  // peak from setting the result: -60, -48, -55 leaves largest -48 and second -55. If the peak
  // value occurs twice, it is the result.
  for (std::size_t i = 4; i < kCalibrationSamples; ++i) {
    const std::int32_t v = samples[i];
    if (v > largest) {
      second = largest;
      largest = v;
    } else if (v > second) {
      second = v;
    }
  }
  return second;
}

// stopScan keeps the records and ends the stale check, so the last value can still be read after a
// scan.
std::int32_t RZRarizUVEDManager::getRSSI(const std::string& MACAddr) const {
  Guard r(_lockRssiDataFlag);
  const auto it = rssiData.find(MACAddr);
  if (it == rssiData.end()) return kUnknownRSSI;
  return it->second.outputRSSI.lastObject().value_or(0);
}

bool RZRarizUVEDManager::isValidateMACAddr(const std::string&) const { return true; }

// --- The registry --------------------------------------------------------------

void RZRarizUVEDManager::reindexLocked() { macIndex_ = registryMACIndex(mutableSettings); }

// Returns a copy, since a reference into the index could dangle once the caller releases the lock.
std::optional<std::pair<std::string, std::int64_t>> RZRarizUVEDManager::portOfLocked(const std::string& MACAddr) const {
  const auto it = macIndex_.find(MACAddr);
  if (it == macIndex_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> RZRarizUVEDManager::getPortNameFromMACAddr(const std::string& MACAddr) const {
  Guard s(_lockMutableSettingsFlag);
  const auto it = macIndex_.find(MACAddr);
  if (it == macIndex_.end()) return std::nullopt;
  return it->second.first;
}

// All checks come before the first write and under the same lock as the insertion, so a throw
// leaves the registry unchanged and two threads cannot claim one port or MAC.
void RZRarizUVEDManager::addSetting(const std::optional<std::string>& portName,
                                    const std::optional<std::string>& portSettings, bool withDrawer,
                                    const std::optional<std::string>& mac,
                                    const std::optional<std::int64_t>& threshold,
                                    const std::optional<std::string>& nickName, RarizUVEDDeviceType type) {
  const bool vezIder = type == RarizUVEDDeviceType::VezIder;
  Guard s(_lockMutableSettingsFlag);
  if (!portName || !mac) {
    platform::log(vezIder ? "portName or MACAddr is nil." : "portName or MACAddr is nil");
    throw PortException(vezIder ? "portName or dongleMACAddr is nil." : "portName or dongle MAC address is nil.");
  }
  if (mutableSettings.count(*portName) != 0) {
    platform::log("portName " + *portName + " is already exists.");
    throw PortException("The specified portName is already in use.");
  }
  if (macIndex_.count(*mac) != 0) {
    platform::log("Given MAC address is already exist.");
    throw PortException(vezIder ? "The specified dongleMACAddr is already in use."
                                : "The specified dongle MAC address is already in use.");
  }
  RegistryEntry entry = {
      {kRegistryDeviceType, static_cast<std::int64_t>(type)},
      {kRegistryWithDrawer, withDrawer},
      {kRegistryNickName, nickName.value_or("")},
      {kRegistryMACAddress, *mac},
  };
  // A value not given leaves its key out of the entry, unlike the nick name.
  if (portSettings) entry[kRegistryPortSettings] = *portSettings;
  if (threshold) entry[kRegistryThresholdRSSI] = *threshold;
  mutableSettings[*portName] = std::move(entry);
  // The MAC was just found to be absent, so adding one pair keeps the index right without a
  // rebuild.
  macIndex_.emplace(*mac, std::make_pair(*portName, static_cast<std::int64_t>(type)));
}

void RZRarizUVEDManager::addSettingForPrinterPortName(const std::optional<std::string>& portName,
                                                      const std::optional<std::string>& portSettings,
                                                      bool withDrawer, const std::optional<std::string>& dongleMACAddr,
                                                      const std::optional<std::int64_t>& RSSIthreshould,
                                                      const std::optional<std::string>& nickName) {
  addSetting(portName, portSettings, withDrawer, dongleMACAddr, RSSIthreshould, nickName,
             RarizUVEDDeviceType::Printer);
}

void RZRarizUVEDManager::addSettingForVezIderPortName(const std::optional<std::string>& portName,
                                                      const std::optional<std::string>& portSettings,
                                                      const std::optional<std::string>& dongleMACAddr,
                                                      const std::optional<std::int64_t>& RSSIthreshould,
                                                      const std::optional<std::string>& nickName) {
  // A VezIder entry is always stored as having a drawer.
  addSetting(portName, portSettings, true, dongleMACAddr, RSSIthreshould, nickName, RarizUVEDDeviceType::VezIder);
}

void RZRarizUVEDManager::removeSettingWithPortName(const std::optional<std::string>& portName) {
  if (!portName) return;
  Guard s(_lockMutableSettingsFlag);
  // The index is rebuilt because entries from setSettings may share a MAC: if ports "A" and "B"
  // do, the index names "A", and removing "A" must make it name "B".
  if (mutableSettings.erase(*portName) != 0) reindexLocked();
}

RegistrySettings RZRarizUVEDManager::getSettings() const {
  Guard s(_lockMutableSettingsFlag);
  return mutableSettings;
}

// The copy is made before any lock is taken, and being a temporary it selects the moving overload.
void RZRarizUVEDManager::setSettings(const RegistrySettings& settings) { setSettings(RegistrySettings(settings)); }

void RZRarizUVEDManager::setSettings(RegistrySettings&& settings) {
  // Built while the settings are still the caller's, so advertisements can go on looking up ports
  // in the current registry.
  RegistryMACIndex index = registryMACIndex(settings);
  install(std::move(settings), std::move(index));
}

void RZRarizUVEDManager::install(RegistrySettings&& settings, RegistryMACIndex&& index) {
  {
    Guard s(_lockMutableSettingsFlag);
    // Swapping both under one lock takes constant time and never lets a lookup see an index of
    // another registry.
    mutableSettings.swap(settings);
    macIndex_.swap(index);
  }
  // The old registry and index go here, outside the lock.
}

std::optional<Bytes> RZRarizUVEDManager::serializedSettings() const {
  std::string described;
  std::optional<Bytes> json;
  {
    Guard s(_lockMutableSettingsFlag);
    // Written under the lock so the text shows one consistent registry; the log line waits until
    // the lock is free.
    json = registryToJSON(mutableSettings, &described);
  }
  if (!json) platform::log(described + " is not JSONSerializable");
  return json;
}

bool RZRarizUVEDManager::deserializeSettings(const Bytes& json) {
  RegistryMACIndex index;
  // Parsed without the lock, filling the index on the way. Unreadable text leaves the current
  // registry as it was.
  std::optional<RegistrySettings> settings = registryFromJSON(json.data(), json.size(), &index);
  if (!settings) return false;
  install(std::move(*settings), std::move(index));
  return true;
}

// --- The delegate --------------------------------------------------------------

std::shared_ptr<RZRarizUVEDManagerDelegate> RZRarizUVEDManager::delegate() const {
  // Concurrent callbacks can read together, and the returned pointer keeps the delegate alive for
  // its caller even if setDelegate replaces it meanwhile.
  std::shared_lock<std::shared_mutex> g(delegateMutex_);
  return _delegate;
}

void RZRarizUVEDManager::setDelegate(std::shared_ptr<RZRarizUVEDManagerDelegate> delegate) {
  // Declared outside the locked block so a last reference is dropped after unlocking; a delegate's
  // destructor that calls the manager would otherwise deadlock.
  std::shared_ptr<RZRarizUVEDManagerDelegate> old;
  {
    std::unique_lock<std::shared_mutex> g(delegateMutex_);
    old = std::move(_delegate);
    _delegate = std::move(delegate);
  }
}

}  // namespace printer
