// How a callback reaches the delegate: on the thread that found the event,
// the short form is queued on the main queue when the delegate answers it,
// then the long form likewise. Each queued closure keeps the monitor (and
// the event's value), and finds the delegate again when it runs.
//
// Most events carry no value, and the status polling sends them. Their
// closures hold the monitor together: the first one queued makes the monitor
// hold itself, and the last one to run lets go. Such a closure needs only
// the monitor's address and the callback, which fit inside the closure
// object, so queuing it allocates nothing. (A closure that owned a reference
// would be allocated on the finding thread and freed on the main thread;
// that cost more than the post itself.) The main queue runs every closure it
// is given, so the last one always comes.

#include <variant>

#include "printer/ioport/monitor/lumbra_ext_manager.h"

namespace printer {

namespace {

using Delegate = LumbraExtManagerDelegate;
using Event = LumbraExtManagerEvent;
using Form = LumbraExtManagerCallbackForm;
using Value = std::variant<std::monostate, Bytes, std::string>;

// The two forms of each event without a value, in the order of the events.
struct PlainCallback {
  void (Delegate::*shortForm)();
  void (Delegate::*longForm)(LumbraExtManager&);
};
constexpr PlainCallback kPlainCallbacks[] = {
    {&Delegate::didPrinterImpossible, &Delegate::didPrinterImpossible},
    {&Delegate::didPrinterOnline, &Delegate::didPrinterOnline},
    {&Delegate::didPrinterOffline, &Delegate::didPrinterOffline},
    {&Delegate::didPrinterPaperReady, &Delegate::didPrinterPaperReady},
    {&Delegate::didPrinterPaperNearEmpty, &Delegate::didPrinterPaperNearEmpty},
    {&Delegate::didPrinterPaperEmpty, &Delegate::didPrinterPaperEmpty},
    {&Delegate::didPrinterCoverOpen, &Delegate::didPrinterCoverOpen},
    {&Delegate::didPrinterCoverClose, &Delegate::didPrinterCoverClose},
    {&Delegate::didCashDrawerOpen, &Delegate::didCashDrawerOpen},
    {&Delegate::didCashDrawerClose, &Delegate::didCashDrawerClose},
    {&Delegate::didBarcodeReaderImpossible, &Delegate::didBarcodeReaderImpossible},
    {&Delegate::didBarcodeReaderConnect, &Delegate::didBarcodeReaderConnect},
    {&Delegate::didBarcodeReaderDisconnect, &Delegate::didBarcodeReaderDisconnect},
    {nullptr, nullptr},  // barcode data: with its bytes
    {&Delegate::didAccessoryConnectSuccess, &Delegate::didAccessoryConnectSuccess},
    {&Delegate::didAccessoryConnectFailure, &Delegate::didAccessoryConnectFailure},
    {&Delegate::didAccessoryDisconnect, &Delegate::didAccessoryDisconnect},
    {nullptr, nullptr},  // status word: with its text
};
static_assert(std::size(kPlainCallbacks) == kLumbraExtManagerEventCount);

void send(Delegate& delegate, LumbraExtManager& manager, Event event, Form form, const Value& value) {
  const bool isLong = form == Form::Long;
  if (event == Event::BarcodeDataReceive) {
    const Bytes& data = std::get<Bytes>(value);
    return isLong ? delegate.didBarcodeDataReceive(manager, data) : delegate.didBarcodeDataReceive(data);
  }
  if (event == Event::StatusUpdate) {
    const std::string& text = std::get<std::string>(value);
    return isLong ? delegate.didStatusUpdate(manager, text) : delegate.didStatusUpdate(text);
  }
  const PlainCallback& callback = kPlainCallbacks[static_cast<std::size_t>(event)];
  if (isLong) {
    (delegate.*callback.longForm)(manager);
  } else {
    (delegate.*callback.shortForm)();
  }
}

}  // namespace

class LumbraExtManager::Delivery {
 public:
  static void post(LumbraExtManager& manager, Event event, const Value& value) {
    // The delegate is held only to ask what it answers: a delegate whose
    // owner lets go before its callbacks run is gone when they do.
    LumbraExtManagerCallbacks answered;
    if (const std::shared_ptr<Delegate> now = manager.delegate()) {
      answered = now->answeredCallbacks();
    } else {
      return;
    }
    for (Form form : {Form::Short, Form::Long}) {
      if (!answered.contains(event, form)) continue;
      if (std::holds_alternative<std::monostate>(value)) {
        postPlain(manager, event, form);
        continue;
      }
      platform::DispatchQueue::main()->async([self = manager.shared_from_this(), event, form, value] {
        if (const std::shared_ptr<Delegate> delegate = self->delegate()) send(*delegate, *self, event, form, value);
      });
    }
  }

 private:
  // The caller owns the monitor, as every thread that finds events does.
  static void postPlain(LumbraExtManager& manager, Event event, Form form) {
    const bool first = manager.plainCallbacksQueued_.fetch_add(1, std::memory_order_acq_rel) == 0;
    try {
      if (first) {
        std::lock_guard<std::mutex> g(manager.keptLock_);
        manager.keptForCallbacks_ = manager.shared_from_this();
      }
      platform::DispatchQueue::main()->async([m = &manager, event, form] { sendPlain(*m, event, form); });
    } catch (...) {
      plainCallbackDone(manager);
      throw;
    }
  }

  // On the main thread, while the monitor holds itself for this callback.
  static void sendPlain(LumbraExtManager& manager, Event event, Form form) {
    struct Done {
      LumbraExtManager& manager;
      ~Done() { plainCallbackDone(manager); }
    } done{manager};
    if (const std::shared_ptr<Delegate> delegate = manager.delegate()) send(*delegate, manager, event, form, Value{});
  }

  // Counts off one queued callback; the last lets go of the monitor, which
  // may destroy it, so nothing touches the monitor after this.
  static void plainCallbackDone(LumbraExtManager& manager) noexcept {
    if (manager.plainCallbacksQueued_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    std::shared_ptr<LumbraExtManager> last;
    {
      std::lock_guard<std::mutex> g(manager.keptLock_);
      // A callback queued meanwhile keeps the hold.
      if (manager.plainCallbacksQueued_.load(std::memory_order_acquire) == 0) {
        last = std::move(manager.keptForCallbacks_);
      }
    }
  }
};

void LumbraExtManager::deliver(LumbraExtManagerEvent event) { Delivery::post(*this, event, std::monostate{}); }

void LumbraExtManager::deliver(LumbraExtManagerEvent event, const Bytes& data) { Delivery::post(*this, event, data); }

void LumbraExtManager::deliver(LumbraExtManagerEvent event, const std::string& text) {
  Delivery::post(*this, event, text);
}

}  // namespace printer
