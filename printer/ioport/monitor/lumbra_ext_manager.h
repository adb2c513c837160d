#pragma once
// The device monitor: it keeps one printer port open and watches, through
// it, the printer (online, paper, cover), the cash drawer wired to the
// printer and a barcode reader attached to the printer, and reports every
// change and every scanned barcode to a weak delegate on the main queue
// (lumbra_ext_manager_delegate.h). A monitor for a Bluetooth or USB printer
// ("BT:" or "USB:", with case) also follows its accessory: when it goes, the
// port is closed; when it comes back, the port is opened again.
//
// Lifecycle: a new monitor is Idle. connect() opens the port and starts the
// polling tasks (Watching), or, when the port does not open, leaves the
// monitor active without a port (Waiting); disconnect() stops the tasks,
// closes the port and makes it Idle again. The polling tasks and the queued
// callbacks keep the monitor alive, so a Watching monitor lives until it is
// disconnected even when its owner lets go; an Idle or Waiting one is
// destroyed with its last owner (which disconnects it).
//
// Threads: connect and disconnect may be called from any thread. The port is
// opened and released on the monitor's own serial queue, never on the main
// thread; connect and disconnect wait for that. connect, disconnect and the
// two accessory handlers never run at the same time: connect answers false
// at once while another of them runs; disconnect waits for it off the main
// thread and answers false at once on it; an accessory event that comes
// meanwhile is handled once the running one has ended.
//
// Sharing the port: a print job takes lock() for its whole length; the
// polling rounds only try the lock, so while it is held no status is read
// and no callback is sent, and the job has the port to itself. Take a
// reference of your own to port() and use it under the lock.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/atomic_shared.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/dispatch_group.h"
#include "platform/lock.h"
#include "platform/notification_center.h"
#include "platform/semaphore.h"
#include "printer/ioport/facade/da_zera.h"
#include "printer/ioport/monitor/lumbra_ext_manager_delegate.h"

namespace printer {

// What is watched, and so which polling tasks run.
enum class LumbraExtManagerType : std::int64_t {
  PrinterOnly = 0,              // the printer task
  PrinterAndBarcodeReader = 1,  // both tasks
  BarcodeReaderOnly = 2,        // the barcode reader task
};

// The monitored statuses. Invalid: nothing learnt yet (after creation,
// connect and disconnect). Impossible: the device cannot be reached.
enum class LumbraExtManagerPrinterStatus : std::int64_t { Invalid = 0, Impossible = 1, Online = 2, Offline = 3 };
enum class LumbraExtManagerPrinterPaperStatus : std::int64_t {
  Invalid = 0,
  Impossible = 1,
  Ready = 2,
  NearEmpty = 3,
  Empty = 4,
};
enum class LumbraExtManagerPrinterCoverStatus : std::int64_t { Invalid = 0, Impossible = 1, Open = 2, Close = 3 };
enum class LumbraExtManagerCashDrawerStatus : std::int64_t { Invalid = 0, Impossible = 1, Open = 2, Close = 3 };
enum class LumbraExtManagerBarcodeReaderStatus : std::int64_t {
  Invalid = 0,
  Impossible = 1,
  Connect = 2,
  Disconnect = 3,
};

class LumbraExtManager : public std::enable_shared_from_this<LumbraExtManager> {
 public:
  // A new Idle monitor: statuses Invalid, drawer open when its switch is
  // high, no delegate, no port. The names go to DAZera::getPort as they are;
  // the time-out is passed on as 32 bits (saturating).
  static std::shared_ptr<LumbraExtManager> initWithType(LumbraExtManagerType type,
                                                        std::optional<std::string> portName,
                                                        std::optional<std::string> portSettings,
                                                        std::uint64_t ioTimeoutMillis);
  // Disconnects first.
  ~LumbraExtManager();
  LumbraExtManager(const LumbraExtManager&) = delete;
  LumbraExtManager& operator=(const LumbraExtManager&) = delete;

  // True when watching runs or the monitor was already active; false when
  // the port did not open (the monitor is then Waiting) or another guarded
  // operation runs (then nothing happens).
  bool connect();
  // Stops watching and closes the port; false only on the main thread while
  // another guarded operation runs.
  bool disconnect();

  // The open port, or null. Take your own reference.
  std::shared_ptr<DAZera> port() const { return port_.load(); }
  // The recursive lock that pauses polling while held.
  platform::RecursiveLock& lock() { return lock_; }

  LumbraExtManagerPrinterStatus printerStatus() const { return printerStatus_.load(); }
  LumbraExtManagerPrinterPaperStatus printerPaperStatus() const { return printerPaperStatus_.load(); }
  LumbraExtManagerPrinterCoverStatus printerCoverStatus() const { return printerCoverStatus_.load(); }
  LumbraExtManagerCashDrawerStatus cashDrawerStatus() const { return cashDrawerStatus_.load(); }
  LumbraExtManagerBarcodeReaderStatus barcodeReaderStatus() const { return barcodeReaderStatus_.load(); }

  std::shared_ptr<LumbraExtManagerDelegate> delegate() const;
  void setDelegate(std::weak_ptr<LumbraExtManagerDelegate> delegate);
  // Whether a high drawer switch means open (the default) or closed.
  bool cashDrawerOpenActiveHigh() const { return cashDrawerOpenActiveHigh_.load(); }
  void setCashDrawerOpenActiveHigh(bool activeHigh) { cashDrawerOpenActiveHigh_.store(activeHigh); }
  // Read when the port opens and when the tasks start.
  LumbraExtManagerType type() const;
  void setType(LumbraExtManagerType type);
  std::optional<std::string> portName() const;
  void setPortName(std::optional<std::string> portName);
  std::optional<std::string> portSettings() const;
  void setPortSettings(std::optional<std::string> portSettings);
  std::uint64_t ioTimeoutMillis() const;
  void setIoTimeoutMillis(std::uint64_t ioTimeoutMillis);

  // The open and close of the port with the start and stop of the tasks;
  // used by connect, disconnect and the accessory handlers only.
  bool connectInternal();
  bool disconnectInternal();

  // The accessory notifications (platform/accessory.h), on the main thread.
  void didAccessoryConnect(const platform::Notification& notification);
  void didAccessoryDisconnect(const platform::Notification& notification);

  // The polling tasks, each until the stop signal.
  void watchPrinterTask();
  void watchBarcodeReaderTask();
  // One round of each task, for the tasks and for tests and benchmarks that
  // drive rounds themselves. The reader round returns the pause before the
  // next one.
  void watchPrinterRound();
  platform::Duration watchBarcodeReaderRound();

  // The status word of the stored statuses ("%08x" of it is what
  // didStatusUpdate carries).
  std::uint32_t statusWord() const;

  // Queues the event's callbacks for the delegate, as the tasks and the
  // accessory handlers do: the short form, then the long form, each when
  // the delegate answers it.
  void deliver(LumbraExtManagerEvent event);
  void deliver(LumbraExtManagerEvent event, const Bytes& data);
  void deliver(LumbraExtManagerEvent event, const std::string& text);

 private:
  enum class AccessoryChange { Connect, Disconnect };
  struct Settings {
    LumbraExtManagerType type = LumbraExtManagerType::PrinterOnly;
    std::optional<std::string> portName;
    std::optional<std::string> portSettings;
    std::uint64_t ioTimeoutMillis = 0;
  };
  class Guard;
  class Delivery;

  LumbraExtManager(LumbraExtManagerType type, std::optional<std::string> portName,
                   std::optional<std::string> portSettings, std::uint64_t ioTimeoutMillis);

  Settings settings() const;
  // Whether the port name follows an accessory ("BT:" or "USB:", with case).
  static bool followsAccessory(const std::optional<std::string>& portName);
  bool matchesAccessory(const platform::Notification& notification) const;
  void handleAccessory(AccessoryChange change);
  void startFollowingAccessories();
  void stopFollowingAccessories();
  void resetStatuses();
  // Runs work on the monitor's serial queue and waits for it (in place when
  // already there).
  void onPortQueue(const platform::Closure& work);
  void openPort(const Settings& settings);
  void startTasks(LumbraExtManagerType type);

  // Busy guard (methodUsedLock guards methodUsed and the deferred events).
  bool tryBeginGuarded();
  bool waitAndBeginGuarded();
  void endGuarded();

  // The printer task's steps.
  bool reportPrinterImpossible();
  bool reportPrinterStatus(const VuvaPrinterStatus_2& status);
  void sendStatusWord();
  // The barcode reader task's steps.
  void reportBarcodeReaderImpossible();

  mutable std::mutex settingsLock_;  // the settable texts, type, time-out and delegate slots
  Settings settings_;
  // The delegate as last set, read without a lock (every callback reads it
  // on two threads): each new delegate gets a slot of its own, and the
  // monitor keeps its slots for its whole life, so a slot that a reader has
  // found is never freed under it.
  std::atomic<const std::weak_ptr<LumbraExtManagerDelegate>*> delegate_{nullptr};
  std::vector<std::unique_ptr<const std::weak_ptr<LumbraExtManagerDelegate>>> delegateSlots_;

  platform::AtomicShared<DAZera> port_;
  std::atomic<LumbraExtManagerPrinterStatus> printerStatus_{LumbraExtManagerPrinterStatus::Invalid};
  std::atomic<LumbraExtManagerPrinterPaperStatus> printerPaperStatus_{LumbraExtManagerPrinterPaperStatus::Invalid};
  std::atomic<LumbraExtManagerPrinterCoverStatus> printerCoverStatus_{LumbraExtManagerPrinterCoverStatus::Invalid};
  std::atomic<LumbraExtManagerCashDrawerStatus> cashDrawerStatus_{LumbraExtManagerCashDrawerStatus::Invalid};
  std::atomic<LumbraExtManagerBarcodeReaderStatus> barcodeReaderStatus_{
      LumbraExtManagerBarcodeReaderStatus::Invalid};
  std::atomic<bool> cashDrawerOpenActiveHigh_{true};

  platform::RecursiveLock lock_{"LumbraExtManager.lock"};
  std::shared_ptr<platform::DispatchGroup> dispatchGroup;
  platform::Semaphore terminateTaskSemaphore{1};
  std::atomic<bool> active{false};
  // The queue the port is opened and released on.
  std::shared_ptr<platform::DispatchQueue> portQueue_;

  std::mutex methodUsedLock;
  std::condition_variable methodUsedChanged_;
  bool methodUsed = false;
  // Accessory events that came while a guarded operation ran, in order.
  std::vector<AccessoryChange> deferred_;

  // Accessory following, set up by connect and ended by disconnect.
  bool following_ = false;
  platform::ScopedObserver connectObserver_;
  platform::ScopedObserver disconnectObserver_;

  // The printer task's moment after its last status word.
  platform::TimePoint lastStatusWordTime_{};

  // The callbacks without a value that are queued on the main queue and
  // have not run yet, and the monitor itself while there are any
  // (delivery.cpp).
  std::atomic<long> plainCallbacksQueued_{0};
  std::mutex keptLock_;
  std::shared_ptr<LumbraExtManager> keptForCallbacks_;
};

}  // namespace printer
