#pragma once
// A scripted Bluetooth LE radio for the tests: a BluetoothLEBackend whose
// adapter and peripherals the test sets up. A peripheral has a name,
// manufacturer data, advertised service UUIDs, a script of signal strengths
// and GATT entries; one entry can be a transparent serial channel (a write
// characteristic into a SerialDevice, a notify characteristic out of it), so
// a printer model sits behind it. The device's bytes go out as
// notifications of at most notificationSize bytes.
//
// Events reach each central in the order they happen; the central manager
// then runs its callbacks on its own queue. The simulator answers at once,
// except where a fault says otherwise, and never waits on the clock, except
// for the adapter's scheduled states (a thread that waits on the platform
// clock until the next one is due).
//
// Every request and every event is written to a transcript, one line each.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/bluetooth_le/backend.h"
#include "platform/clock.h"

namespace tools {

using SimBytes = std::vector<std::uint8_t>;

// What sits behind a serial channel: the bytes the host writes go in, and
// the device's replies come out through the sender it was linked with (from
// any thread, at once or later) until it is unlinked.
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;
  virtual void link(std::function<void(const SimBytes&)> send) = 0;
  virtual void unlink() = 0;
  virtual void receive(const SimBytes& bytes) = 0;
};

struct SimulatedCharacteristic {
  std::string uuid;
  enum class Role { Plain, SerialIn, SerialOut } role = Role::Plain;
};

struct SimulatedService {
  std::string uuid;
  std::vector<SimulatedCharacteristic> characteristics;
};

struct SimulatedPeripheral {
  std::optional<std::string> name;
  std::optional<SimBytes> manufacturerData;
  std::vector<std::string> serviceUUIDs;  // advertised
  // The signal strength of successive advertisements; the last one repeats.
  // Empty: none given (127).
  std::vector<long> rssi;
  std::vector<SimulatedService> services;  // GATT
  std::shared_ptr<SerialDevice> device;    // behind the serial channel
  std::size_t notificationSize = 20;
  bool advertising = true;
};

// How one peripheral misbehaves.
struct PeripheralFaults {
  std::optional<platform::CBError> connectError;  // the connect fails with it
  bool connectHangs = false;                      // the connect is never answered
  unsigned serviceTimeouts = 0;                   // this many entry discoveries fail with code 6
  std::optional<platform::CBError> characteristicError;
  std::optional<platform::CBError> notifyError;
  enum class Confirmation { OnTime, Late, Missing, Error } confirmation = Confirmation::OnTime;
  std::optional<platform::CBError> confirmationError;  // with Confirmation::Error
  // The link drops once this many bytes have been written to the serial
  // channel (the write that reaches it is not confirmed).
  std::optional<std::size_t> dropAfterBytes;
};

class BluetoothLESimulator final : public platform::BluetoothLEBackend,
                                   public std::enable_shared_from_this<BluetoothLESimulator> {
 public:
  static std::shared_ptr<BluetoothLESimulator> create();
  ~BluetoothLESimulator() override;

  std::unique_ptr<platform::BluetoothLECentralLink> openCentral(
      std::weak_ptr<platform::BluetoothLECentralEvents> events) override;

  // The adapter's state: now, or once the platform clock has moved this far.
  void setState(platform::CBManagerState state);
  void scheduleState(platform::Duration after, platform::CBManagerState state);
  platform::CBManagerState state() const;
  // True while a scheduled state is due and not yet applied.
  bool stateChangeDue() const;

  // Adds a peripheral and gives its identifier (stable: the nth peripheral
  // of every simulator has the same one).
  std::string addPeripheral(SimulatedPeripheral peripheral);
  void setFaults(const std::string& identifier, PeripheralFaults faults);
  void setAdvertising(const std::string& identifier, bool on);
  // Sends the peripheral's next advertisements to every scanning central.
  void advertise(const std::string& identifier, std::size_t count = 1);
  // Delivers the confirmations that Confirmation::Late held back.
  void releaseLateConfirmations();
  // Drops the link from the peripheral's side.
  void dropLink(const std::string& identifier);

  // Off: no transcript and no record of the serial bytes (for long runs).
  void setRecording(bool on);

  bool isConnected(const std::string& identifier) const;
  std::size_t centrals() const;  // central links open now
  std::vector<std::string> transcript() const;
  // The lines of the transcript that begin with prefix.
  std::vector<std::string> transcript(const std::string& prefix) const;
  // Waits (real time, bounded) until a transcript line begins with prefix.
  bool waitForLine(const std::string& prefix, std::chrono::milliseconds bound = std::chrono::seconds(20)) const;
  // Every byte written to the serial channel of the peripheral.
  SimBytes serialBytes(const std::string& identifier) const;

  // The GATT layout of the printers: one entry with a write and a notify
  // characteristic.
  static SimulatedService printerSerialService();

 private:
  struct Central;
  struct Peripheral;
  class Link;

  BluetoothLESimulator();
  void note(std::string line);  // with mutex_ held
  Peripheral* find(const std::string& identifier);
  const Peripheral* find(const std::string& identifier) const;
  void advertiseLocked(Peripheral& p, std::size_t count);
  void advertiseTo(Central& c, Peripheral& p);
  void applyState(platform::CBManagerState state);
  void disconnectLocked(Peripheral& p, const platform::CBErrorRef& error);
  void fromDevice(const std::string& identifier, std::uint64_t session, const SimBytes& bytes);
  void scheduler();

  // Requests from the links.
  void scan(Central& c, const std::optional<std::vector<platform::CBUUID>>& services, bool duplicates);
  void stopScan(Central& c);
  std::optional<platform::PeripheralRecord> retrieve(const std::string& identifier);
  void connect(Central& c, const std::string& identifier);
  void cancel(Central& c, const std::string& identifier);
  void discoverServices(Central& c, const std::string& identifier,
                        const std::optional<std::vector<platform::CBUUID>>& uuids);
  void discoverCharacteristics(Central& c, const std::string& identifier, const std::string& service,
                               const std::optional<std::vector<platform::CBUUID>>& uuids);
  void setNotify(Central& c, const std::string& identifier, const std::string& characteristic, bool on);
  void write(Central& c, const std::string& identifier, const std::string& characteristic, const SimBytes& value,
             platform::CBCharacteristicWriteType type);
  void closeCentral(Central& c);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  platform::CBManagerState state_ = platform::CBManagerState::PoweredOn;
  std::vector<std::shared_ptr<Central>> centrals_;
  std::vector<std::unique_ptr<Peripheral>> peripherals_;
  std::vector<std::string> transcript_;
  std::vector<std::pair<platform::TimePoint, platform::CBManagerState>> schedule_;
  std::condition_variable scheduleChanged_;
  std::thread schedulerThread_;
  bool stopping_ = false;
  bool applying_ = false;  // a scheduled state is being applied
  bool recording_ = true;
};

}  // namespace tools
