// The printing plugin's link to a printer: connect and disconnect of its
// device monitor, the one-off status check, the printer search, and the
// monitor's events on their way to the page.
//
// Events. The monitor calls the plugin on the main thread; each callback
// hands its event to the plugin's serial event queue and returns, so the page
// gets the events in the order the monitor found them. They go out on the
// event channel, the callback of the latest connect, which stays open.
//
// Connects. connect and disconnect run one at a time, so that no monitor is
// left polling behind the one the plugin holds. A connect points the event
// channel at itself before it starts the monitor, and the events that come
// before its answer is sent wait for that answer and follow it.

#include <exception>
#include <string_view>
#include <utility>

#include "bridge/text_encoding.h"
#include "bridge/vuva_prnt.h"
#include "platform/clock.h"
#include "platform/log.h"

namespace bridge {

namespace {

using printer::LumbraExtManager;
using printer::LumbraExtManagerEvent;
using printer::LumbraExtManagerType;
using shell::CommandStatus;
using shell::PluginResult;

// The I/O time-out of the monitor's port and of the status check's port.
constexpr std::uint64_t kMonitorTimeoutMillis = 10000;
constexpr std::uint32_t kStatusTimeoutMillis = 10000;
constexpr std::uint32_t kStatusLevel = 2;

constexpr const char* kConnectedText = "Printer Connected";
constexpr const char* kNotConnectedText = "Printer not connected";
constexpr const char* kDisconnectedText = "Printer Disconnected!";
constexpr const char* kNotDisconnectedText = "Printer not disconnected";

// The callbacks the plugin answers, each with the name of its event.
struct EventName {
  LumbraExtManagerEvent event;
  const char* dataType;
};
constexpr EventName kEventNames[] = {
    {LumbraExtManagerEvent::PrinterCoverOpen, "printerCoverOpen"},
    {LumbraExtManagerEvent::PrinterCoverClose, "printerCoverClose"},
    {LumbraExtManagerEvent::PrinterImpossible, "printerImpossible"},
    {LumbraExtManagerEvent::PrinterOnline, "printerOnline"},
    {LumbraExtManagerEvent::PrinterOffline, "printerOffline"},
    {LumbraExtManagerEvent::PrinterPaperEmpty, "printerPaperEmpty"},
    {LumbraExtManagerEvent::PrinterPaperNearEmpty, "printerPaperNearEmpty"},
    {LumbraExtManagerEvent::PrinterPaperReady, "printerPaperReady"},
    {LumbraExtManagerEvent::CashDrawerOpen, "cashDrawerOpen"},
    {LumbraExtManagerEvent::CashDrawerClose, "cashDrawerClose"},
    {LumbraExtManagerEvent::BarcodeReaderImpossible, "barcodeReaderImpossible"},
    {LumbraExtManagerEvent::BarcodeReaderConnect, "barcodeReaderConnect"},
    {LumbraExtManagerEvent::BarcodeReaderDisconnect, "barcodeReaderDisconnect"},
    {LumbraExtManagerEvent::BarcodeDataReceive, "barcodeDataReceive"},
};

const char* dataTypeOf(LumbraExtManagerEvent event) {
  for (const auto& e : kEventNames) {
    if (e.event == event) return e.dataType;
  }
  return "";
}

// The searches of portDiscovery, in their order: the type that names each
// and the port name prefix it searches.
struct Search {
  std::string_view type;
  const char* target;
};
constexpr Search kSearches[] = {
    {"Bluetooth", "BT:"},
    {"LAN", "TCP:"},
    {"BluetoothLE", "BLE:"},
    {"USB", "USB:"},
};
constexpr std::string_view kAllSearches = "All";

// connect and disconnect, one at a time in the process.
std::mutex& connectionLock() {
  static std::mutex* const lock = new std::mutex();  // lives as long as the process
  return *lock;
}

// Events that come while a connect is under way wait here for its answer.
struct HeldEvent {
  std::shared_ptr<VuvaPRNT> plugin;
  std::string dataType;
  std::optional<std::string> data;
};
struct EventHold {
  std::mutex mutex;  // taken to send an event and to hold or release them
  bool holding = false;
  std::vector<HeldEvent> held;
};
EventHold& eventHold() {
  static EventHold* const hold = new EventHold();  // lives as long as the process
  return *hold;
}

PluginResult eventMessage(const std::string& dataType, const std::optional<std::string>& data) {
  Json message{{"dataType", dataType}};
  if (data) message["data"] = *data;
  PluginResult result = PluginResult::messageAsDictionary(CommandStatus::OK, std::move(message));
  result.setKeepCallback(true);
  return result;
}

// The scanned text: the bytes 0x20 to 0x7F, in order.
std::string barcodeText(const printer::Bytes& data) {
  std::string text;
  for (const std::uint8_t b : data) {
    if (b >= 0x20 && b <= 0x7F) text += static_cast<char>(b);
  }
  return text;
}

// A printer's text as valid UTF-8: every malformed sequence becomes U+FFFD.
std::string validUtf8(const std::string& text) { return toUtf8(toUtf16(text)); }

std::string exceptionReason(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

// What checkStatus answers when it opened no port.
std::string openFailureText(const Json* portName) {
  if (portName == nullptr) return errorText(kFailToOpenPortTitle, "no port name");
  if (const auto name = readText(portName)) return errorText(kFailToOpenPortTitle, *name);
  return errorText(kFailToOpenPortTitle, portName->dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

// --- Page actions ------------------------------------------------------------

void VuvaPRNT::connect(const shell::InvokedCommand& command) {
  runAction(command, [](VuvaPRNT& self, const shell::InvokedCommand& c) { self.connectPrinter(c); });
}

void VuvaPRNT::disconnect(const shell::InvokedCommand& command) {
  runAction(command, [](VuvaPRNT& self, const shell::InvokedCommand& c) { self.disconnectPrinter(c); });
}

void VuvaPRNT::checkStatus(const shell::InvokedCommand& command) {
  runAction(command, [](VuvaPRNT& self, const shell::InvokedCommand& c) { self.readStatus(c); });
}

void VuvaPRNT::portDiscovery(const shell::InvokedCommand& command) {
  runAction(command, [](VuvaPRNT& self, const shell::InvokedCommand& c) { self.discoverPrinters(c); });
}

void VuvaPRNT::connectPrinter(const shell::InvokedCommand& c) {
  std::lock_guard connection(connectionLock());
  EventHold& hold = eventHold();
  {
    std::lock_guard guard(hold.mutex);
    hold.holding = true;
    setEventCallbackId(c.callbackId());
  }

  bool connected = false;
  try {
    const Json* portName = argument(c, 0);
    const std::string settings = getPortSettingsOption(argument(c, 1));
    Manager current = printerManager();
    const bool named = portNamePresent(portName);
    // A monitor that is to be replaced, or connected again while it holds
    // its port, stops first; one that cannot stop stays as it is.
    const bool stopped = !current || !(named || current->port()) || current->disconnect();
    if (stopped && named) {
      current = nullptr;
      if (const auto name = readText(portName)) {
        const LumbraExtManagerType type = readEqualsTrue(argument(c, 2)) ? LumbraExtManagerType::PrinterAndBarcodeReader
                                                                         : LumbraExtManagerType::PrinterOnly;
        current = LumbraExtManager::initWithType(type, std::string(*name), settings, kMonitorTimeoutMillis);
        current->setDelegate(self());
        setPrinterManager(current);
      }
    }
    connected = stopped && current && current->connect();
  } catch (...) {
    platform::log("VuvaPRNT connect: " + exceptionReason(std::current_exception()));
  }

  PluginResult result = PluginResult::messageAsString(connected ? CommandStatus::OK : CommandStatus::Error,
                                                      connected ? kConnectedText : kNotConnectedText);
  result.setKeepCallback(true);
  std::lock_guard guard(hold.mutex);
  reply(result, c.callbackId());
  const std::string channel = eventCallbackId();
  for (const HeldEvent& e : hold.held) e.plugin->reply(eventMessage(e.dataType, e.data), channel);
  hold.held.clear();
  hold.holding = false;
}

void VuvaPRNT::disconnectPrinter(const shell::InvokedCommand& c) {
  std::lock_guard connection(connectionLock());
  const Manager current = printerManager();
  if (!current || current->disconnect()) {
    reply(PluginResult::messageAsString(CommandStatus::OK, kDisconnectedText), c.callbackId());
  } else {
    reply(PluginResult::messageAsString(CommandStatus::Error, kNotDisconnectedText), c.callbackId());
  }
}

void VuvaPRNT::readStatus(const shell::InvokedCommand& c) {
  const Json* portName = argument(c, 0);
  const std::string settings = getPortSettingsOption(argument(c, 1));
  const auto name = readText(portName);
  const PortRegistry registry = portRegistry();
  PluginResult result(CommandStatus::NoResult);
  std::shared_ptr<printer::DAZera> port;
  try {
    if (name) port = registry.getPort(std::string(*name), settings, kStatusTimeoutMillis);
    if (!port) {
      result = PluginResult::messageAsString(CommandStatus::Error, openFailureText(portName));
    } else {
      if (needsBluetoothSettle(*name)) platform::sleepFor(kBluetoothSettle);
      printer::VuvaPrinterStatus_2 status{};
      port->getParsedStatus(&status, kStatusLevel);
      printer::FirmwareDictionary firmware;
      try {
        firmware = port->getFirmwareInformation();
      } catch (const printer::PortException&) {
        // The status alone, without the firmware entries.
      }
      result = PluginResult::messageAsDictionary(CommandStatus::OK, portStatusToDictionary(status, firmware));
    }
  } catch (const printer::PortException& e) {
    platform::log("Port exception");
    result = PluginResult::messageAsString(CommandStatus::Error, e.what());
  } catch (...) {
    const std::string reason = exceptionReason(std::current_exception());
    platform::log("VuvaPRNT checkStatus: " + reason);
    result = PluginResult::messageAsString(CommandStatus::Error, reason);
  }
  if (port) {
    try {
      registry.releasePort(port);
    } catch (...) {
      platform::log("VuvaPRNT checkStatus release: " + exceptionReason(std::current_exception()));
    }
  }
  reply(result, c.callbackId());
}

void VuvaPRNT::discoverPrinters(const shell::InvokedCommand& c) {
  const auto given = readText(argument(c, 0));
  const std::string_view type = given ? *given : kAllSearches;
  const PrinterSearch search = printerSearch();
  Json found = Json::array();
  for (const Search& s : kSearches) {
    if (type != kAllSearches && type != s.type) continue;
    std::optional<std::vector<printer::PortInfo>> infos;
    try {
      infos = search(s.target);
    } catch (...) {
      platform::log(std::string("VuvaPRNT portDiscovery ") + s.target + " " +
                    exceptionReason(std::current_exception()));
    }
    if (!infos) continue;
    for (const printer::PortInfo& info : *infos) found.push_back(portInfoToDictionary(info));
  }
  reply(PluginResult::messageAsArray(CommandStatus::OK, std::move(found)), c.callbackId());
}

// --- Device events -----------------------------------------------------------

void VuvaPRNT::sendData(const std::string& dataType, const std::optional<std::string>& data) {
  EventHold& hold = eventHold();
  std::lock_guard guard(hold.mutex);
  if (hold.holding) {
    hold.held.push_back({self(), dataType, data});
    return;
  }
  const std::string channel = eventCallbackId();
  if (channel.empty()) return;
  reply(eventMessage(dataType, data), channel);
}

Json VuvaPRNT::portInfoToDictionary(const printer::PortInfo& info) {
  return Json{{"portName", validUtf8(info.portName())},
              {"macAddress", validUtf8(info.macAddress())},
              {"modelName", validUtf8(info.modelName())}};
}

Json VuvaPRNT::portStatusToDictionary(const printer::VuvaPrinterStatus_2& status,
                                      const printer::FirmwareDictionary& firmware) {
  Json dictionary{{"coverOpen", status.coverOpen == 1},
                  {"offline", status.offline == 1},
                  {"overTemp", status.overTemp == 1},
                  {"cutterError", status.cutterError == 1},
                  {"receiptPaperEmpty", status.receiptPaperEmpty == 1}};
  for (const auto& [key, value] : firmware) dictionary[validUtf8(key)] = validUtf8(value);
  return dictionary;
}

void VuvaPRNT::setPrinterSearch(PrinterSearch search) {
  std::lock_guard guard(pluginLock());
  printerSearch_ = std::move(search);
}

VuvaPRNT::PrinterSearch VuvaPRNT::printerSearch() const {
  {
    std::lock_guard guard(pluginLock());
    if (printerSearch_) return printerSearch_;
  }
  return [](const std::string& target) { return printer::DAZera::searchPrinter(target); };
}

void VuvaPRNT::postEvent(LumbraExtManagerEvent event, std::optional<std::string> data) {
  eventQueue_->async([me = self(), event, data = std::move(data)] {
    try {
      me->sendData(dataTypeOf(event), data);
    } catch (...) {
      platform::log("VuvaPRNT event: " + exceptionReason(std::current_exception()));
    }
  });
}

printer::LumbraExtManagerCallbacks VuvaPRNT::answeredCallbacks() const {
  printer::LumbraExtManagerCallbacks answered;
  for (const auto& e : kEventNames) answered.add(e.event, printer::LumbraExtManagerCallbackForm::Short);
  return answered;
}

void VuvaPRNT::didPrinterCoverOpen() { postEvent(LumbraExtManagerEvent::PrinterCoverOpen); }
void VuvaPRNT::didPrinterCoverClose() { postEvent(LumbraExtManagerEvent::PrinterCoverClose); }
void VuvaPRNT::didPrinterImpossible() { postEvent(LumbraExtManagerEvent::PrinterImpossible); }
void VuvaPRNT::didPrinterOnline() { postEvent(LumbraExtManagerEvent::PrinterOnline); }
void VuvaPRNT::didPrinterOffline() { postEvent(LumbraExtManagerEvent::PrinterOffline); }
void VuvaPRNT::didPrinterPaperEmpty() { postEvent(LumbraExtManagerEvent::PrinterPaperEmpty); }
void VuvaPRNT::didPrinterPaperNearEmpty() { postEvent(LumbraExtManagerEvent::PrinterPaperNearEmpty); }
void VuvaPRNT::didPrinterPaperReady() { postEvent(LumbraExtManagerEvent::PrinterPaperReady); }
void VuvaPRNT::didCashDrawerOpen() { postEvent(LumbraExtManagerEvent::CashDrawerOpen); }
void VuvaPRNT::didCashDrawerClose() { postEvent(LumbraExtManagerEvent::CashDrawerClose); }
void VuvaPRNT::didBarcodeReaderImpossible() { postEvent(LumbraExtManagerEvent::BarcodeReaderImpossible); }
void VuvaPRNT::didBarcodeReaderConnect() { postEvent(LumbraExtManagerEvent::BarcodeReaderConnect); }
void VuvaPRNT::didBarcodeReaderDisconnect() { postEvent(LumbraExtManagerEvent::BarcodeReaderDisconnect); }
void VuvaPRNT::didBarcodeDataReceive(const printer::Bytes& data) {
  postEvent(LumbraExtManagerEvent::BarcodeDataReceive, barcodeText(data));
}

}  // namespace bridge
