// Actions of "DeviceRig":
//   start [options]       starts a Vuva printer with a barcode reader
//                         attached; answers {"portName": "TCP:127.77.23.n"}.
//                         options: "firmwareHex" (the firmware text as hex
//                         bytes, for texts that are no UTF-8), "onSearchLan"
//                         (true: the printer sits at E2E_SEARCH_ADDRESS, on
//                         the interface of a network namespace the test made,
//                         and also hears the printer search on
//                         E2E_SEARCH_BROADCAST), "macAddress" (what its
//                         answer to the search gives)
//   vacant []             answers a port name at which nothing listens
//   set [portName, state] changes the printer: state holds any of
//                         "coverOpen", "paperEmpty", "paperNearEmpty",
//                         "drawerSwitch" and "offline", each true or false
//   scan [portName, text] the barcode reader reads the text's bytes
//   stop [portName]       the printer goes away
//   received [portName]   answers {"hex": "1B 40 ..."}: every byte its print
//                         connections received so far, in order

#include "tests/e2e/device_rig.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/plugin.h"
#include "tests/support/hex.h"
#include "tools/emulator/printer_emulator.h"

namespace e2e {

namespace {

using nlohmann::json;
using shell::CommandStatus;
using shell::InvokedCommand;
using shell::PluginResult;

constexpr const char* kAddressPrefix = "127.77.23.";

class DeviceRig : public shell::Plugin {
 public:
  DeviceRig() {
    addAction("start", &DeviceRig::start);
    addAction("vacant", &DeviceRig::vacant);
    addAction("set", &DeviceRig::set);
    addAction("scan", &DeviceRig::scan);
    addAction("stop", &DeviceRig::stop);
    addAction("received", &DeviceRig::received);
  }

  void start(const InvokedCommand& command) {
    const json& options = command.argumentAtIndex(0);
    const auto text = [&](const char* key) {
      return options.is_object() && options.contains(key) && options[key].is_string() ? options[key].get<std::string>()
                                                                                      : std::string();
    };
    tools::EmulatorOptions o;
    o.address = nextAddress();
    if (options.is_object() && options.value("onSearchLan", false)) {
      const char* address = std::getenv("E2E_SEARCH_ADDRESS");
      const char* broadcast = std::getenv("E2E_SEARCH_BROADCAST");
      if (address == nullptr || broadcast == nullptr) {
        answer(command, PluginResult::messageAsString(CommandStatus::Error, "no search namespace"));
        return;
      }
      o.address = address;
      o.searchBroadcastAddress = broadcast;
    }
    o.macAddress = text("macAddress");
    // An interface whose firmware text the port asks for.
    o.interfaceName = "ZEZI-ZE05/06";
    if (const std::string firmware = text("firmwareHex"); !firmware.empty()) {
      const auto bytes = tests::hex(firmware);
      o.firmware = std::string(bytes.begin(), bytes.end());
    }
    auto printer = std::make_shared<tools::PrinterEmulator>(o);
    if (!printer->start()) {
      answer(command, PluginResult::messageAsString(CommandStatus::Error, printer->startError()));
      return;
    }
    printer->model().attachBarcodeReader();
    const std::string portName = "TCP:" + o.address;
    {
      std::lock_guard guard(mutex_);
      printers_[portName] = std::move(printer);
    }
    answer(command, PluginResult::messageAsDictionary(CommandStatus::OK, json{{"portName", portName}}));
  }

  void vacant(const InvokedCommand& command) {
    answer(command, PluginResult::messageAsString(CommandStatus::OK, "TCP:" + nextAddress()));
  }

  void set(const InvokedCommand& command) {
    const json& state = command.argumentAtIndex(1);
    withPrinter(command, [&](tools::PrinterEmulator& printer) {
      if (!state.is_object()) return false;
      for (const auto& [key, value] : state.items()) {
        if (!value.is_boolean()) return false;
        const bool on = value.get<bool>();
        if (key == "coverOpen") {
          printer.setCoverOpen(on);
        } else if (key == "paperEmpty") {
          printer.setPaperEmpty(on);
        } else if (key == "paperNearEmpty") {
          printer.model().setPaperNearEmpty(on);
        } else if (key == "drawerSwitch") {
          printer.setCompulsionSwitch(on);
        } else if (key == "offline") {
          printer.setOffline(on);
        } else {
          return false;
        }
      }
      return true;
    });
  }

  void scan(const InvokedCommand& command) {
    const json& text = command.argumentAtIndex(1);
    withPrinter(command, [&](tools::PrinterEmulator& printer) {
      if (!text.is_string()) return false;
      const std::string bytes = text.get<std::string>();
      printer.model().scanBarcode(tools::EmulatorBytes(bytes.begin(), bytes.end()));
      return true;
    });
  }

  void stop(const InvokedCommand& command) {
    withPrinter(command, [](tools::PrinterEmulator& printer) {
      printer.stop();
      return true;
    });
  }

  void received(const InvokedCommand& command) {
    const auto printer = find(command);
    if (printer == nullptr) return answer(command, noSuchPrinter(command));
    std::vector<std::uint8_t> all;
    for (const auto& bytes : printer->connectionBytes()) all.insert(all.end(), bytes.begin(), bytes.end());
    answer(command, PluginResult::messageAsDictionary(CommandStatus::OK, json{{"hex", tests::toHex(all)}}));
  }

 private:
  std::shared_ptr<tools::PrinterEmulator> find(const InvokedCommand& command) {
    const json& name = command.argumentAtIndex(0);
    std::lock_guard guard(mutex_);
    const auto it = name.is_string() ? printers_.find(name.get<std::string>()) : printers_.end();
    return it == printers_.end() ? nullptr : it->second;
  }
  static PluginResult noSuchPrinter(const InvokedCommand& command) {
    return PluginResult::messageAsString(CommandStatus::Error, "no such printer: " + command.argumentAtIndex(0).dump());
  }
  // Runs change on the named printer and answers OK, or Error when there is
  // no such printer or change refuses its arguments.
  template <class Change>
  void withPrinter(const InvokedCommand& command, Change change) {
    const auto printer = find(command);
    if (printer == nullptr) return answer(command, noSuchPrinter(command));
    if (!change(*printer)) {
      return answer(command, PluginResult::messageAsString(CommandStatus::Error,
                                                           "arguments refused: " + command.arguments().dump()));
    }
    answer(command, PluginResult(CommandStatus::OK));
  }
  std::string nextAddress() {
    std::lock_guard guard(mutex_);
    return kAddressPrefix + std::to_string(++hosts_);
  }
  void answer(const InvokedCommand& command, const PluginResult& result) {
    commandDelegate().sendPluginResult(result, command.callbackId());
  }

  std::mutex mutex_;
  int hosts_ = 0;
  std::map<std::string, std::shared_ptr<tools::PrinterEmulator>> printers_;
};

}  // namespace

void registerDeviceRig(shell::PluginRegistry& registry) { registry.registerClass<DeviceRig>("DeviceRig"); }

}  // namespace e2e
