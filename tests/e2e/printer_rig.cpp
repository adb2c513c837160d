// Actions of "PrinterRig":
//   start [options]   starts a printer; answers {"portName": "TCP:127.77.21.n"}.
//                     options: "printer" ("vuva", "escpos" or "portable"),
//                     "firmware", "offline" (true: offline from the start),
//                     "offlineAfterBytes" (goes offline once that many bytes
//                     have arrived)
//   vacant []         answers a port name at which nothing listens
//   record [portName] waits until the printer has no connection open, then
//                     answers {"hex": "1B 40 ...", "connections": n}: every
//                     byte received on its print connections, in order
//   report [case, problem or null]
//                     keeps a case's outcome
//   finish []         prints the report and ends the app: exit code 0 when
//                     every case held and at least one was reported

#include "tests/e2e/printer_rig.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/application.h"
#include "tests/e2e/emulator_rig.h"
#include "tests/support/hex.h"

namespace e2e {

namespace {

using nlohmann::json;
using shell::CommandStatus;
using shell::InvokedCommand;
using shell::PluginResult;

// The run's printers are on E2E_PRINTER_NETWORK.x (127.77.21 unless set), so
// that runs side by side never share an address.
std::string addressPrefix() {
  const char* network = std::getenv("E2E_PRINTER_NETWORK");
  return std::string(network != nullptr && *network != '\0' ? network : "127.77.21") + ".";
}
// Long enough for a loaded machine; the cases wait for an event, never for
// this bound.
constexpr std::chrono::seconds kIdleBound{20};

class PrinterRig : public EmulatorRig {
 public:
  PrinterRig() : EmulatorRig(addressPrefix()) {
    addAction("start", &PrinterRig::start);
    addAction("vacant", &PrinterRig::vacant);
    addAction("record", &PrinterRig::record);
    addAction("report", &PrinterRig::report);
    addAction("finish", &PrinterRig::finish);
  }

  void start(const InvokedCommand& command) {
    const json& options = command.argumentAtIndex(0);
    tools::EmulatorOptions o;
    o.address = nextAddress();
    const std::string kind = options.is_object() ? options.value("printer", "vuva") : "vuva";
    if (kind == "escpos") {
      o.printer = tools::EmulatedPrinter::EscPos;
      o.interfaceName = "ESCPOS-LAN";
    } else if (kind == "portable") {
      o.printer = tools::EmulatedPrinter::Portable;
      o.listenStatusPort = false;
      o.answerModelQuery = false;
      o.firmware = "ZA-Z300 Ver2.4";
    }
    if (options.is_object() && options.contains("firmware") && options["firmware"].is_string()) {
      o.firmware = options["firmware"].get<std::string>();
    }
    startPrinter(command, o, [&](tools::PrinterEmulator& printer) {
      if (options.is_object() && options.value("offline", false)) printer.setOffline(true);
      if (options.is_object() && options.contains("offlineAfterBytes") && options["offlineAfterBytes"].is_number()) {
        printer.setOfflineAfterBytes(options["offlineAfterBytes"].get<std::size_t>());
      }
    });
  }

  // Waits on a runner thread, so that the main thread goes on serving.
  void record(const InvokedCommand& command) {
    const std::shared_ptr<tools::PrinterEmulator> printer = printerOf(command);
    if (printer == nullptr) return;
    auto context = commandDelegatePointer();
    const std::string id = command.callbackId();
    context->runInBackground([context, id, printer] {
      if (!printer->waitUntilIdle(kIdleBound)) {
        context->sendPluginResult(PluginResult::messageAsString(CommandStatus::Error, "the printer stays busy"), id);
        return;
      }
      std::vector<std::uint8_t> all;
      const auto connections = printer->connectionBytes();
      for (const auto& bytes : connections) all.insert(all.end(), bytes.begin(), bytes.end());
      const json record{{"hex", tests::toHex(all)}, {"connections", static_cast<int>(connections.size())}};
      context->sendPluginResult(PluginResult::messageAsDictionary(CommandStatus::OK, record), id);
    });
  }

  void report(const InvokedCommand& command) {
    const json& name = command.argumentAtIndex(0);
    const json& problem = command.argumentAtIndex(1);
    const std::string caseName = name.is_string() ? name.get<std::string>() : name.dump();
    if (problem.is_null()) {
      std::printf("E2E ok: %s\n", caseName.c_str());
    } else {
      std::printf("E2E FAIL: %s: %s\n", caseName.c_str(),
                  problem.is_string() ? problem.get<std::string>().c_str() : problem.dump().c_str());
      ++failures_;
    }
    ++cases_;
    std::fflush(stdout);
    answer(command, PluginResult(CommandStatus::OK));
  }

  void finish(const InvokedCommand& command) {
    if (cases_ == 0) {
      std::printf("E2E FAIL: no case was reported\n");
      ++failures_;
    }
    std::printf("E2E %s (%d cases, %d problems)\n", failures_ == 0 ? "PASSED" : "FAILED", cases_, failures_);
    std::fflush(stdout);
    answer(command, PluginResult(CommandStatus::OK));
    shell::Application::shared().terminate(failures_ == 0 ? 0 : 1);
  }

 private:
  int cases_ = 0;
  int failures_ = 0;
};

}  // namespace

void registerPrinterRig(shell::PluginRegistry& registry) { registry.registerClass<PrinterRig>("PrinterRig"); }

}  // namespace e2e
