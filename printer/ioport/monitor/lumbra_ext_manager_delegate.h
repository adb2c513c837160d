#pragma once
// What the device monitor tells its delegate. Every callback is optional and
// has a short form (no argument, or the event's value only) and a long form
// whose first argument is the monitor. A delegate names the callbacks it
// answers in answeredCallbacks(); the monitor sends only those, always on the
// main thread, the short form before the long one.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "printer/commands/types.h"

namespace printer {

class LumbraExtManager;

// The events, in the order the protocol declares them.
enum class LumbraExtManagerEvent : std::uint8_t {
  PrinterImpossible,
  PrinterOnline,
  PrinterOffline,
  PrinterPaperReady,
  PrinterPaperNearEmpty,
  PrinterPaperEmpty,
  PrinterCoverOpen,
  PrinterCoverClose,
  CashDrawerOpen,
  CashDrawerClose,
  BarcodeReaderImpossible,
  BarcodeReaderConnect,
  BarcodeReaderDisconnect,
  BarcodeDataReceive,
  AccessoryConnectSuccess,
  AccessoryConnectFailure,
  AccessoryDisconnect,
  StatusUpdate,
};
inline constexpr std::size_t kLumbraExtManagerEventCount = 18;

// Short: without the monitor; Long: with the monitor first.
enum class LumbraExtManagerCallbackForm : std::uint8_t { Short, Long };

// A set of the 36 callbacks (event x form).
class LumbraExtManagerCallbacks {
 public:
  constexpr LumbraExtManagerCallbacks() = default;

  // Both forms of every event.
  static LumbraExtManagerCallbacks all() {
    LumbraExtManagerCallbacks c;
    c.bits_.set();
    return c;
  }
  // One form of each of the events.
  static LumbraExtManagerCallbacks of(LumbraExtManagerCallbackForm form,
                                      std::initializer_list<LumbraExtManagerEvent> events) {
    LumbraExtManagerCallbacks c;
    for (LumbraExtManagerEvent e : events) c.add(e, form);
    return c;
  }
  static LumbraExtManagerCallbacks shortForms(std::initializer_list<LumbraExtManagerEvent> events) {
    return of(LumbraExtManagerCallbackForm::Short, events);
  }
  static LumbraExtManagerCallbacks longForms(std::initializer_list<LumbraExtManagerEvent> events) {
    return of(LumbraExtManagerCallbackForm::Long, events);
  }

  LumbraExtManagerCallbacks& add(LumbraExtManagerEvent event, LumbraExtManagerCallbackForm form) {
    bits_.set(index(event, form));
    return *this;
  }
  bool contains(LumbraExtManagerEvent event, LumbraExtManagerCallbackForm form) const {
    return bits_.test(index(event, form));
  }
  LumbraExtManagerCallbacks operator|(const LumbraExtManagerCallbacks& other) const {
    LumbraExtManagerCallbacks c;
    c.bits_ = bits_ | other.bits_;
    return c;
  }
  bool operator==(const LumbraExtManagerCallbacks&) const = default;
  std::size_t count() const { return bits_.count(); }

 private:
  static std::size_t index(LumbraExtManagerEvent event, LumbraExtManagerCallbackForm form) {
    return static_cast<std::size_t>(event) * 2 + static_cast<std::size_t>(form);
  }
  std::bitset<kLumbraExtManagerEventCount * 2> bits_;
};

// The delegate protocol. The monitor holds its delegate weakly and never
// waits for it: each callback is queued on the main queue and finds the
// delegate again when it runs, so a delegate that is gone by then gets
// nothing.
class LumbraExtManagerDelegate {
 public:
  virtual ~LumbraExtManagerDelegate() = default;

  // The callbacks this delegate answers; the monitor asks before each event.
  virtual LumbraExtManagerCallbacks answeredCallbacks() const = 0;

  virtual void didPrinterImpossible() {}
  virtual void didPrinterImpossible(LumbraExtManager& manager) { (void)manager; }
  virtual void didPrinterOnline() {}
  virtual void didPrinterOnline(LumbraExtManager& manager) { (void)manager; }
  virtual void didPrinterOffline() {}
  virtual void didPrinterOffline(LumbraExtManager& manager) { (void)manager; }
  virtual void didPrinterPaperReady() {}
  virtual void didPrinterPaperReady(LumbraExtManager& manager) { (void)manager; }
  virtual void didPrinterPaperNearEmpty() {}
  virtual void didPrinterPaperNearEmpty(LumbraExtManager& manager) { (void)manager; }
  virtual void didPrinterPaperEmpty() {}
  virtual void didPrinterPaperEmpty(LumbraExtManager& manager) { (void)manager; }
  virtual void didPrinterCoverOpen() {}
  virtual void didPrinterCoverOpen(LumbraExtManager& manager) { (void)manager; }
  virtual void didPrinterCoverClose() {}
  virtual void didPrinterCoverClose(LumbraExtManager& manager) { (void)manager; }
  virtual void didCashDrawerOpen() {}
  virtual void didCashDrawerOpen(LumbraExtManager& manager) { (void)manager; }
  virtual void didCashDrawerClose() {}
  virtual void didCashDrawerClose(LumbraExtManager& manager) { (void)manager; }
  virtual void didBarcodeReaderImpossible() {}
  virtual void didBarcodeReaderImpossible(LumbraExtManager& manager) { (void)manager; }
  virtual void didBarcodeReaderConnect() {}
  virtual void didBarcodeReaderConnect(LumbraExtManager& manager) { (void)manager; }
  virtual void didBarcodeReaderDisconnect() {}
  virtual void didBarcodeReaderDisconnect(LumbraExtManager& manager) { (void)manager; }
  // The scanned bytes as the reader gave them.
  virtual void didBarcodeDataReceive(const Bytes& data) { (void)data; }
  virtual void didBarcodeDataReceive(LumbraExtManager& manager, const Bytes& data) {
    (void)manager;
    (void)data;
  }
  virtual void didAccessoryConnectSuccess() {}
  virtual void didAccessoryConnectSuccess(LumbraExtManager& manager) { (void)manager; }
  virtual void didAccessoryConnectFailure() {}
  virtual void didAccessoryConnectFailure(LumbraExtManager& manager) { (void)manager; }
  virtual void didAccessoryDisconnect() {}
  virtual void didAccessoryDisconnect(LumbraExtManager& manager) { (void)manager; }
  // The status word: eight lower-case hexadecimal digits.
  virtual void didStatusUpdate(const std::string& status) { (void)status; }
  virtual void didStatusUpdate(LumbraExtManager& manager, const std::string& status) {
    (void)manager;
    (void)status;
  }
};

}  // namespace printer
