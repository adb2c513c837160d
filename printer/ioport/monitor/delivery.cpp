// How a callback reaches the delegate: on the thread that found the event,
// the short form is queued on the main queue when the delegate answers it,
// then the long form likewise. Each queued closure keeps the monitor and the
// event's value, and finds the delegate again when it runs.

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
    for (Form form : {Form::Short, Form::Long}) {
      const std::shared_ptr<Delegate> now = manager.delegate();
      if (!now || !now->answeredCallbacks().contains(event, form)) continue;
      platform::DispatchQueue::main()->async([self = manager.shared_from_this(), event, form, value] {
        if (const std::shared_ptr<Delegate> delegate = self->delegate()) send(*delegate, *self, event, form, value);
      });
    }
  }
};

void LumbraExtManager::deliver(LumbraExtManagerEvent event) { Delivery::post(*this, event, std::monostate{}); }

void LumbraExtManager::deliver(LumbraExtManagerEvent event, const Bytes& data) { Delivery::post(*this, event, data); }

void LumbraExtManager::deliver(LumbraExtManagerEvent event, const std::string& text) {
  Delivery::post(*this, event, text);
}

}  // namespace printer
