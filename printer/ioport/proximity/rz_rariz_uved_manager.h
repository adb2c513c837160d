#pragma once
// The proximity printing manager: it listens to the Bluetooth LE proximity
// dongles of registered printers and RA-VezIder units, keeps a smoothed
// signal strength (RSSI, dBm) per dongle and reports it to its delegate with
// the port name and device type the registry ties to the dongle's MAC
// address; it reports dongles that fell silent for 5 s, measures a
// reference strength for one dongle (calibration of the action area) and
// keeps the registry, which it writes to and reads from JSON text.
//
// One manager per process (sharedManager), never destroyed.
//
// Threads: advertisements arrive on the global concurrent queue; the two
// repeating timers (the scan restart every 120 s, the stale check every
// 5 s) run on the run loop of the thread that started the scan, or on the
// main run loop when that thread is a dispatch worker, whose loop nobody
// runs; calibrateActionArea blocks its caller for up to 7 s. The four
// process-wide locks guard what the table below says; the signal record lock
// comes before the registry lock, never after it, and the scan lock before
// the calibration lock. The delegate is called with no lock held.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/bluetooth_le/core_bluetooth.h"
#include "platform/lock.h"
#include "platform/run_loop.h"
#include "printer/ioport/proximity/proximity_lock.h"
#include "printer/ioport/proximity/rariz_uved_registry.h"
#include "printer/ioport/proximity/signal_record.h"

namespace printer {

// The dongles' GATT service, which the scan asks for.
inline constexpr char kProximityDongleService[] = "4F37D906-3F43-440C-98E0-9E709971CADF";

class RZRarizUVEDManagerDelegate {
 public:
  virtual ~RZRarizUVEDManagerDelegate() = default;
  // Which callbacks the delegate answers; only those are sent.
  virtual bool respondsToDidDiscoverPort() const { return false; }
  virtual bool respondsToDidUpdateState() const { return false; }
  // A smoothed signal strength of a dongle; port name "" and device type 0
  // when its MAC address is not registered.
  virtual void didDiscoverPort(const std::string& portName, RarizUVEDDeviceType deviceType,
                               const std::string& MACAddr, std::int32_t RSSI) {
    (void)portName, (void)deviceType, (void)MACAddr, (void)RSSI;
  }
  // The dongle was not heard for 5 s and its record is gone; port name ""
  // when not registered.
  virtual void didUpdateState(const std::string& portName, const std::string& MACAddr) {
    (void)portName, (void)MACAddr;
  }
};

// The process-wide state of the one manager.
extern bool scanStart;                  // a scan or a calibration runs
extern bool toCalibrateActionArea;      // calibration samples are being taken
extern bool isEnoughDataForActionArea;  // 15 samples are there
extern std::shared_ptr<platform::Timer> repeatTimer;  // the 5 s stale check
extern std::string macAddrForActionArea;
extern std::vector<std::int32_t> rssiDataForActionArea;
extern ProximityLock _lockMutableSettingsFlag;       // the registry
extern ProximityLock _lockStartScanFlag;             // scanStart and the two timers
extern ProximityLock _lockCalibrateActionAreaFlag;   // the calibration flags and samples
extern ProximityLock _lockRssiDataFlag;              // the signal records

class RZRarizUVEDManager final : public platform::CBCentralManagerDelegate,
                                 public std::enable_shared_from_this<RZRarizUVEDManager> {
 public:
  using platform::CBCentralManagerDelegate::centralManager;

  // The one manager, made on the first call.
  static std::shared_ptr<RZRarizUVEDManager> sharedManager();
  // A direct creation: the one manager when none exists yet (it then is the
  // shared one), nothing after that.
  static std::shared_ptr<RZRarizUVEDManager> init();

  RZRarizUVEDManager(const RZRarizUVEDManager&) = delete;
  RZRarizUVEDManager& operator=(const RZRarizUVEDManager&) = delete;

  // False (with a log line) without Bluetooth LE and while a scan or a
  // calibration runs.
  bool startScan();
  // With a window of n (false and nothing changed for 0).
  bool startScan(std::uint64_t n);
  void restartScan(platform::Timer& timer);
  void stopScan();
  void eventRepeatTimer();

  // Throw PortException for a missing port name or MAC address, a port name
  // or MAC address already registered; nothing is stored then. A nick name
  // not given is stored as "".
  void addSettingForPrinterPortName(const std::optional<std::string>& portName,
                                    const std::optional<std::string>& portSettings, bool withDrawer,
                                    const std::optional<std::string>& dongleMACAddr,
                                    const std::optional<std::int64_t>& RSSIthreshould,
                                    const std::optional<std::string>& nickName);
  void addSettingForVezIderPortName(const std::optional<std::string>& portName,
                                    const std::optional<std::string>& portSettings,
                                    const std::optional<std::string>& dongleMACAddr,
                                    const std::optional<std::int64_t>& RSSIthreshould,
                                    const std::optional<std::string>& nickName);
  void removeSettingWithPortName(const std::optional<std::string>& portName);
  RegistrySettings getSettings() const;
  RegistrySettings settings() const { return getSettings(); }
  void setSettings(const RegistrySettings& settings);
  void setSettings(RegistrySettings&& settings);
  std::optional<Bytes> serializedSettings() const;
  bool deserializeSettings(const Bytes& json);

  // The second largest of samples 5 to 15 of the dongle, 127 when it fails.
  std::int32_t calibrateActionArea(const std::string& MACAddr);
  // The newest smoothed value; 127 when nothing is known of the MAC, 0 when
  // its record has no output yet.
  std::int32_t getRSSI(const std::string& MACAddr) const;
  bool isLECapableHardware() const;
  bool isValidateMACAddr(const std::string& MACAddr) const;
  std::optional<std::string> getPortNameFromMACAddr(const std::string& MACAddr) const;
  // Characters 2-3, 4-5, ... 12-13 joined by ":"; a shorter name as it is.
  static std::string getMACAddressFromName(const std::string& name);

  std::shared_ptr<RZRarizUVEDManagerDelegate> delegate() const;
  void setDelegate(std::shared_ptr<RZRarizUVEDManagerDelegate> delegate);
  std::uint64_t samplingNumber() const { return samplingNumber_.load(); }

  // CBCentralManagerDelegate
  void centralManagerDidUpdateState(platform::CBCentralManager& central) override;
  void centralManager(platform::CBCentralManager& central, platform::DidDiscoverPeripheral,
                      const std::shared_ptr<platform::CBPeripheral>& peripheral,
                      const platform::CBAdvertisementData& advertisementData, long RSSI) override;

 private:
  RZRarizUVEDManager() = default;
  void addSetting(const std::optional<std::string>& portName, const std::optional<std::string>& portSettings,
                  bool withDrawer, const std::optional<std::string>& mac, const std::optional<std::int64_t>& threshold,
                  const std::optional<std::string>& nickName, RarizUVEDDeviceType type);
  // The MAC text of an advertisement; nothing when none can be taken.
  static std::optional<std::string> macOf(const std::shared_ptr<platform::CBPeripheral>& peripheral,
                                          const platform::CBAdvertisementData& data);
  void stopScanLocked();
  // With the registry lock held: the index follows the registry.
  void reindexLocked();
  // A registry and its index take the place of the current ones.
  void install(RegistrySettings&& settings, RegistryMACIndex&& index);
  // With the registry lock held: the port of a MAC text and its entry's
  // device type.
  std::optional<std::pair<std::string, std::int64_t>> portOfLocked(const std::string& MACAddr) const;

  std::unique_ptr<platform::CBCentralManager> manager;
  RegistrySettings mutableSettings;
  RegistryMACIndex macIndex_;
  std::unordered_map<std::string, SignalRecord> rssiData;
  std::shared_ptr<platform::Timer> p_restartScanTimer;
  mutable std::shared_mutex delegateMutex_;
  std::shared_ptr<RZRarizUVEDManagerDelegate> _delegate;
  std::atomic<std::uint64_t> samplingNumber_{7};
  // toCalibrateActionArea as an advertisement may glance at it without the
  // calibration lock: both change together under that lock, and an
  // advertisement that finds this clear goes on as one that took the lock
  // just before the calibration began.
  std::atomic<bool> calibrating_{false};
};

}  // namespace printer
