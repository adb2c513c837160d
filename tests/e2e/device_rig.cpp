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
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/emulator_rig.h"
#include "tests/support/hex.h"

namespace e2e {

namespace {

using nlohmann::json;
using shell::CommandStatus;
using shell::InvokedCommand;
using shell::PluginResult;

constexpr const char* kAddressPrefix = "127.77.23.";

class DeviceRig : public EmulatorRig {
 public:
  DeviceRig() : EmulatorRig(kAddressPrefix) {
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
    startPrinter(command, o, [](tools::PrinterEmulator& printer) { printer.model().attachBarcodeReader(); });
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
    const auto printer = printerOf(command);
    if (printer == nullptr) return;
    std::vector<std::uint8_t> all;
    for (const auto& bytes : printer->connectionBytes()) all.insert(all.end(), bytes.begin(), bytes.end());
    answer(command, PluginResult::messageAsDictionary(CommandStatus::OK, json{{"hex", tests::toHex(all)}}));
  }

 private:
  // Runs change on the named printer and answers OK, or Error when there is
  // no such printer or change refuses its arguments.
  template <class Change>
  void withPrinter(const InvokedCommand& command, Change change) {
    const auto printer = printerOf(command);
    if (printer == nullptr) return;
    if (!change(*printer)) {
      return answer(command, PluginResult::messageAsString(CommandStatus::Error,
                                                           "arguments refused: " + command.arguments().dump()));
    }
    answer(command, PluginResult(CommandStatus::OK));
  }
};

}  // namespace

void registerDeviceRig(shell::PluginRegistry& registry) { registry.registerClass<DeviceRig>("DeviceRig"); }

}  // namespace e2e
