#pragma once
// The Bluetooth LE port of portable Vuva printers: a transparent serial
// channel made of one primary entry of the printer with a write
// characteristic (to the printer) and a notify characteristic (from it).
//
// Threads. The port's central manager runs every callback on the port's own
// serial queue; the operations run on the caller's thread and wait for the
// callbacks that answer them, each wait ending at a deadline on the platform
// clock. The port has one semaphore for its life: a wait names the callbacks
// that answer it (a disconnection answers any wait), and every other callback
// leaves it alone. A write whose confirmation did not come in time leaves
// that confirmation owed, so when it comes late it does not confirm the next
// write. The receive buffer, lastError, the peripheral, the search list and
// the semaphore are guarded by the port's lock. One thread uses a port at a
// time.
//
// Replies. The printer's bytes come as notifications of about 20 bytes, so a
// status block or the print end counter reply may come in two of them. The
// status read and the end of a checked block keep, between their polls, the
// bytes that may still start one.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/bluetooth_le/core_bluetooth.h"
#include "printer/commands/types.h"
#include "printer/ioport/ble/ble_replies.h"
#include "printer/ioport/port_transports.h"
#include "printer/ioport/printer_status.h"
#include "printer/ioport/search/port_info.h"

namespace printer {

// The printers' serial channel.
inline constexpr char kBLEPrimaryServiceUUID[] = "49535343-FE7D-4AE5-8FA9-9FAFD205E455";
inline constexpr char kBLEWriteCharacteristicUUID[] = "49535343-8841-43F4-A8D4-ECBE34729BB3";
inline constexpr char kBLENotifyCharacteristicUUID[] = "49535343-1E4D-4BD9-BA61-23C647249616";

class BLEPort final : public BLETransport,
                      public platform::CBCentralManagerDelegate,
                      public platform::CBPeripheralDelegate {
 public:
  using platform::CBCentralManagerDelegate::centralManager;
  using platform::CBPeripheralDelegate::peripheral;

  // Makes the semaphore, the serial queue, the central manager (on the
  // process's Bluetooth LE backend), the empty list and the empty buffer.
  BLEPort();
  // Closes the port; no callback runs once it has returned.
  ~BLEPort() override;
  BLEPort(const BLEPort&) = delete;
  BLEPort& operator=(const BLEPort&) = delete;

  // The printers heard within 3.5 s, in the order heard (repeats kept); none
  // when Bluetooth is not powered on within that time.
  std::optional<std::vector<PortInfo>> searchPrinter();

  // name: a device name, or a MAC text ("8C:DE:52:01:02:03", any case).
  bool openWithName(const std::string& name, std::uint32_t timeoutSec, PortError* error) override;
  // Idempotent.
  void close() override;
  bool connected() override;

  // The byte count, -1 on failure (error: the failure the layer reported).
  long sendData(const std::uint8_t* bytes, std::size_t length, PortError* error) override;
  long sendData(const Bytes& data, PortError* error) { return sendData(data.data(), data.size(), error); }
  // Everything received since the last call; error: lastError.
  Bytes receiveDataWithError(PortError* error) override;

  bool getParsedStatus(VuvaPrinterStatus_2* status, std::uint32_t timeoutSec, bool sendCommands) override;
  bool beginCheckedBlock(VuvaPrinterStatus_2* status) override;
  // timeoutMillis is not used: the end waits endCheckedBlockTimeoutMillis.
  bool endCheckedBlock(VuvaPrinterStatus_2* status, std::uint32_t timeoutMillis) override;

  bool retrieveFirmwareInformation() override;
  std::string firmwareInformation() const override;
  bool retrieveDipSwitchInformation() override { return false; }

  // Empties the semaphore: no earlier signal counts.
  void resetSemaphore();

  std::uint64_t endCheckedBlockTimeoutMillis() const;
  void setEndCheckedBlockTimeoutMillis(std::uint32_t millis) override;
  std::optional<PortError> lastError() const;
  // True while a callback has answered the wait in progress and the waiting
  // operation has not taken the answer yet: a test that moves the clock by
  // hand must not move it then.
  bool answerPending() const;
  // The queue the port's callbacks run on.
  std::shared_ptr<platform::DispatchQueue> dispatchQueue() const { return p_dispatchQueue; }

  // Central manager callbacks.
  void centralManagerDidUpdateState(platform::CBCentralManager& central) override;
  void centralManager(platform::CBCentralManager& central, platform::DidDiscoverPeripheral,
                      const std::shared_ptr<platform::CBPeripheral>& peripheral,
                      const platform::CBAdvertisementData& advertisementData, long RSSI) override;
  void centralManager(platform::CBCentralManager& central, platform::DidConnectPeripheral,
                      const std::shared_ptr<platform::CBPeripheral>& peripheral) override;
  void centralManager(platform::CBCentralManager& central, platform::DidFailToConnectPeripheral,
                      const std::shared_ptr<platform::CBPeripheral>& peripheral,
                      const platform::CBErrorRef& error) override;
  void centralManager(platform::CBCentralManager& central, platform::DidDisconnectPeripheral,
                      const std::shared_ptr<platform::CBPeripheral>& peripheral,
                      const platform::CBErrorRef& error) override;
  // Peripheral callbacks.
  void peripheral(platform::CBPeripheral& peripheral, platform::DidDiscoverServices,
                  const platform::CBErrorRef& error) override;
  void peripheral(platform::CBPeripheral& peripheral, platform::DidDiscoverCharacteristicsForService,
                  const std::shared_ptr<platform::CBService>& service, const platform::CBErrorRef& error) override;
  void peripheral(platform::CBPeripheral& peripheral, platform::DidUpdateNotificationStateForCharacteristic,
                  const std::shared_ptr<platform::CBCharacteristic>& characteristic,
                  const platform::CBErrorRef& error) override;
  void peripheral(platform::CBPeripheral& peripheral, platform::DidWriteValueForCharacteristic,
                  const std::shared_ptr<platform::CBCharacteristic>& characteristic,
                  const platform::CBErrorRef& error) override;
  void peripheral(platform::CBPeripheral& peripheral, platform::DidUpdateValueForCharacteristic,
                  const std::shared_ptr<platform::CBCharacteristic>& characteristic,
                  const platform::CBErrorRef& error) override;

 private:
  // The callbacks a wait is answered by.
  enum Answer : unsigned {
    kState = 1U << 0,
    kFound = 1U << 1,
    kConnect = 1U << 2,
    kServices = 1U << 3,
    kCharacteristics = 1U << 4,
    kNotify = 1U << 5,
    kWrite = 1U << 6,
    kDisconnect = 1U << 7,  // answers every wait
  };
  // A wait's outcome: answered (with the answering callback's error) or not.
  struct Outcome {
    bool answered = false;
    platform::CBErrorRef error;
  };

  // Empties the semaphore and names the callbacks the next wait takes.
  void arm(unsigned answers);
  Outcome waitUntil(platform::TimePoint deadline);
  void signal(unsigned answer, const platform::CBErrorRef& error);
  // Waits for Bluetooth to be powered on.
  bool waitForPoweredOn(platform::TimePoint deadline);
  void scanUntil(platform::TimePoint deadline);
  bool setUpSerialChannel(const std::shared_ptr<platform::CBPeripheral>& peripheral, platform::TimePoint deadline,
                          PortError* error);
  // Takes the received bytes into held.
  void takeReceived(Bytes& held);
  // Finds a whole status block in held and fills the record.
  static bool takeStatusBlock(const Bytes& held, VuvaPrinterStatus_2* status);
  std::shared_ptr<platform::CBPeripheral> currentPeripheral() const;

  // Fields.
  std::optional<std::string> p_targetName;
  std::unique_ptr<platform::CBCentralManager> p_centralManager;
  std::shared_ptr<platform::CBPeripheral> p_peripheral;
  bool p_isConnecting = false;
  std::shared_ptr<platform::CBCharacteristic> p_inputCharacteristic;
  std::shared_ptr<platform::CBCharacteristic> p_outputCharacteristic;
  std::vector<PortInfo> p_discoveredPeripherals;
  std::shared_ptr<platform::DispatchQueue> p_dispatchQueue;
  // The semaphore: signalled by one of the armed callbacks since the last
  // reset.
  struct Semaphore {
    unsigned armed = 0;
    bool signalled = false;
    platform::CBErrorRef error;
    unsigned owedConfirmations = 0;
  } p_semaphore;
  std::uint64_t p_timeoutSec = 0;
  Bytes p_receiveBuffer;
  std::string firmwareInformation_;
  std::uint64_t endCheckedBlockTimeoutMillis_ = 0;
  platform::CBErrorRef lastError_;

  // Discoveries count only while the port scans.
  bool scanning_ = false;
  bool waiting_ = false;  // an operation waits on the semaphore
  mutable std::mutex mutex_;  // the port's lock
  std::condition_variable signalled_;
  // Hands the port to the layer as a weak delegate.
  std::shared_ptr<BLEPort> self_;
};

}  // namespace printer
