#pragma once
// The shared inside of a central manager: it takes the backend's events,
// keeps the peripherals and their entries, and delivers every callback on the
// central's queue. Callbacks that are queued hold the core, not the central
// manager, so a central manager that is destroyed only stops them.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "platform/bluetooth_le/backend.h"

namespace platform {

class CentralCore final : public BluetoothLECentralEvents, public std::enable_shared_from_this<CentralCore> {
 public:
  CentralCore(std::weak_ptr<CBCentralManagerDelegate> delegate, std::shared_ptr<DispatchQueue> queue);
  ~CentralCore() override;

  // Opens the link on the process's backend and reports the first state.
  void open(CBCentralManager* owner);
  // No callback runs once this returns (unless it is called from inside one
  // of this central's callbacks, which then finishes); the link is closed.
  void close();

  CBManagerState state() const { return state_.load(std::memory_order_acquire); }
  std::shared_ptr<CBCentralManagerDelegate> delegate() const;
  void setDelegate(std::weak_ptr<CBCentralManagerDelegate> delegate);

  void scan(const std::optional<std::vector<CBUUID>>& services, bool allowDuplicates);
  void stopScan();
  bool isScanning() const;
  std::vector<std::shared_ptr<CBPeripheral>> retrieve(const std::vector<std::string>& identifiers);
  void connect(const std::shared_ptr<CBPeripheral>& peripheral);
  void cancel(const std::shared_ptr<CBPeripheral>& peripheral);
  // The link, or null once the central is closed.
  BluetoothLECentralLink* link();

  // BluetoothLECentralEvents
  void stateChanged(CBManagerState state) override;
  void discovered(const AdvertisementRecord& advertisement) override;
  void connected(const std::string& peripheral) override;
  void failedToConnect(const std::string& peripheral, const CBError& error) override;
  void disconnected(const std::string& peripheral, const CBErrorRef& error) override;
  void discoveredServices(const std::string& peripheral, const std::vector<ServiceRecord>& services,
                          const CBErrorRef& error) override;
  void discoveredCharacteristics(const std::string& peripheral, const std::string& service,
                                 const std::vector<CharacteristicRecord>& characteristics,
                                 const CBErrorRef& error) override;
  void updatedNotificationState(const std::string& peripheral, const std::string& characteristic, bool notifying,
                                const CBErrorRef& error) override;
  void wroteValue(const std::string& peripheral, const std::string& characteristic,
                  const CBErrorRef& error) override;
  void updatedValue(const std::string& peripheral, const std::string& characteristic, const CBBytes& value,
                    const CBErrorRef& error) override;

 private:
  using CentralWork = std::function<void(CBCentralManager&)>;
  using PeripheralWork = std::function<void(CBPeripheral&, CBPeripheralDelegate&)>;

  // Runs work on the queue while the central manager lives.
  void post(CentralWork work);
  // Runs work on the queue for a known peripheral, with its delegate when it
  // has one (before: state changes that hold whether or not it has one).
  void postPeripheral(const std::string& identifier, std::function<void(CBPeripheral&)> before,
                      PeripheralWork work);
  std::shared_ptr<CBPeripheral> peripheralFor(const PeripheralRecord& record);
  std::shared_ptr<CBPeripheral> knownPeripheral(const std::string& identifier) const;
  static void setPeripheralState(CBPeripheral& peripheral, CBPeripheralState state);
  static std::shared_ptr<CBCharacteristic> findCharacteristic(const CBPeripheral& peripheral,
                                                              const std::string& handle);

  const std::shared_ptr<DispatchQueue> queue_;
  std::unique_ptr<BluetoothLECentralLink> link_;  // set once by open
  std::atomic<bool> closed_{false};
  std::atomic<CBManagerState> state_{CBManagerState::Unknown};

  // Held shared while a callback runs; close takes it exclusively.
  std::shared_mutex delivery_;
  std::atomic<CBCentralManager*> owner_{nullptr};
  // Held by stopScan and by the delivery of a discovery, so that none is
  // delivered once stopScan has returned.
  std::recursive_mutex scanDelivery_;

  mutable std::mutex mutex_;
  std::weak_ptr<CBCentralManagerDelegate> delegate_;
  bool scanning_ = false;
  bool allowDuplicates_ = false;
  std::optional<std::vector<CBUUID>> filter_;
  std::uint64_t scanGeneration_ = 0;
  std::set<std::string> reported_;
  std::map<std::string, std::shared_ptr<CBPeripheral>> peripherals_;
};

}  // namespace platform
