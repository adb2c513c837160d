#pragma once
// What the accessory ports share: the choice of a printer accessory, the
// session with its two streams, the loop thread of a port made on the main
// thread, and the plain write and read over the streams.
//
// The streams move data without their run loop running, so every wait of
// the ports is a sleep on the platform clock; a port made on any thread
// works the same way. A port that has a loop thread runs its open and close
// steps there, from whichever thread calls them, and closing (or destroying)
// it ends and joins the thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/accessory.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "printer/commands/types.h"
#include "printer/ioport/printer_status.h"

namespace printer {

// Which accessories a port may choose.
enum class AccessoryChoice {
  Bluetooth,     // "BT:" ports of standard printers: USB accessories are skipped; name or MAC address
  AnyBluetooth,  // "BT:" ports of portable printers: no USB skip; name or MAC address
  Usb,           // "USB:" ports: only USB accessories; name only
};

// The first connected printer accessory that the port name chooses, or null.
std::shared_ptr<platform::EAAccessory> choosePrinterAccessory(const std::string& portName, AccessoryChoice choice);

// The data-cancel time-out in a settings text: the digits of the first
// "d[0-9]+" when they are below 256, else -1.
std::int64_t dataTimeoutFromSettings(const std::string& settings);

// Whether a limit of whole seconds has passed since start.
inline bool secondsPassed(const TimeOfDay& start, std::uint32_t limitSeconds) {
  return wholeSecondsSince(start) > limitSeconds;
}
inline bool millisPassed(const TimeOfDay& start, std::uint32_t limitMillis) {
  return secondsPassed(start, limitMillis / 1000);
}
// A pause of the calling thread.
void pauseFor(double seconds);

class AccessoryConnection {
 public:
  // withLoopThread: start a loop thread (the port is made on the main thread).
  explicit AccessoryConnection(bool withLoopThread);
  // Ends the loop thread when the port was not closed.
  ~AccessoryConnection();
  AccessoryConnection(const AccessoryConnection&) = delete;
  AccessoryConnection& operator=(const AccessoryConnection&) = delete;

  // Runs the steps on the loop thread when there is one (and waits for
  // them), else on the calling thread.
  void runSteps(const std::function<void()>& steps);
  // Opens a session on the accessory and both streams (scheduled on the
  // current run loop); false, holding nothing, when the accessory refuses.
  bool openSession(const std::shared_ptr<platform::EAAccessory>& accessory);
  // Closes the streams (the input stream first or last) and gives up the
  // session and the accessory.
  void closeSession(bool inputFirst);
  // Tells the loop thread to end, cancels it and waits for it.
  void endLoopThread();

  // An accessory is chosen and reports itself connected.
  bool isConnected() const;
  // The bytes taken, 0 when the stream has no room even after waiting
  // roomWait seconds, -1 on error.
  int write(const std::uint8_t* bytes, std::size_t length, double roomWait);
  // Up to count bytes available now, read in pieces of at most `piece`;
  // none when the accessory is gone.
  std::optional<Bytes> read(std::uint64_t count, std::size_t piece, bool checkConnected);

  const std::shared_ptr<platform::EAAccessory>& selectedAccessory() const { return selected_; }
  platform::EASession* session() const { return session_.get(); }
  const std::shared_ptr<platform::Thread>& thread71() const { return thread_; }
  bool stopThread71() const { return stop_.load(); }

 private:
  std::shared_ptr<platform::EAAccessory> selected_;
  std::unique_ptr<platform::EASession> session_;
  std::shared_ptr<platform::StreamDelegate> delegate_ = std::make_shared<platform::StreamDelegate>();
  std::shared_ptr<std::atomic<bool>> stopFlag_ = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool>& stop_ = *stopFlag_;
  std::shared_ptr<platform::Thread> thread_;
};

}  // namespace printer
