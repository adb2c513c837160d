// The printing plugin's connection actions against the same work done by
// hand:
// - the checkStatus page message through the shell core, one status and
//   firmware reading on the loopback printer, up to the answer, against
//   getPort, getParsedStatus, getFirmwareInformation and releasePort;
// - 1000 scanned barcodes handed to the plugin as the device monitor hands
//   them (on the main thread), up to the 1000th event at the web view,
//   against 1000 sends of the same event message through the shell context.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/loopback_job.h"
#include "bench/printing_page.h"
#include "bridge/vuva_prnt.h"
#include "printer/ioport/facade/da_zera.h"
#include "shell/plugin_result.h"
#include "tools/emulator/printer_emulator.h"

namespace {

const char* const kAddress = "127.26.200.1";
const std::string kPortName = std::string("TCP:") + kAddress;
constexpr int kEvents = 1000;

// The binary's one printer, which reports its firmware text.
void printerOnce() {
  static tools::PrinterEmulator* printer = [] {
    tools::EmulatorOptions options;
    options.address = kAddress;
    options.interfaceName = "ZEZI-ZE05/06";
    auto* p = new tools::PrinterEmulator(options);
    if (!p->start()) {
      std::fprintf(stderr, "cannot listen on %s\n", kAddress);
      std::exit(1);
    }
    return p;
  }();
  (void)printer;
}

// The page, and the messages of the status check and of the event channel.
class Page : public bench::PrintingPage {
 public:
  bool checkStatus() {
    static const std::string message =
        bench::pageMessage("VuvaPRNT.bench.status", "checkStatus", {kPortName, "VuvaLine"});
    return core().roundTrip(message).find("\"FirmwareVersion\"") != std::string::npos;
  }
  // A connect without a port name: it fails, but its callback stays open
  // and becomes the event channel.
  bool openChannel() {
    static const std::string message = bench::pageMessage(kChannel, "connect", nlohmann::json::array());
    return core().roundTrip(message).find("\"keepCallback\":true") != std::string::npos;
  }

  static constexpr const char* kChannel = "VuvaPRNT.bench.events";
};

bool checkStatusDirect() {
  auto port = printer::DAZera::getPort(kPortName, "", 10000);
  if (!port) return false;
  bool read = false;
  try {
    printer::VuvaPrinterStatus_2 status{};
    port->getParsedStatus(&status, 2);
    read = !port->getFirmwareInformation().empty();
  } catch (const printer::PortException&) {
  }
  printer::DAZera::releasePort(port);
  return read;
}

// --- checkStatus ---------------------------------------------------------------------

void BM_CheckStatusAction(benchmark::State& state) {
  printerOnce();
  Page page;
  bench::everyIteration(state, [&] { return page.checkStatus(); });
}
BENCHMARK(BM_CheckStatusAction)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CheckStatusDirect(benchmark::State& state) {
  printerOnce();
  bench::everyIteration(state, checkStatusDirect);
}
BENCHMARK(BM_CheckStatusDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both in turn: "share" is the action's speed as a share of the direct
// reading's.
void BM_CheckStatusActionShareOfDirect(benchmark::State& state) {
  printerOnce();
  Page page;
  const auto seconds = bench::inTurn(state, checkStatusDirect, [&] { return page.checkStatus(); });
  if (seconds && seconds->second > 0) state.counters["share"] = seconds->first / seconds->second;
}
BENCHMARK(BM_CheckStatusActionShareOfDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Device events -----------------------------------------------------------------------

const printer::Bytes kScan = {'4', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '\r', '\n'};

// The plugin's events: each scan goes through the plugin's event queue and
// the shell context to the view.
bool barcodeEvents(Page& page, bridge::VuvaPRNT& plugin) {
  const std::size_t before = page.core().view().delivered;
  for (int i = 0; i < kEvents; ++i) plugin.didBarcodeDataReceive(kScan);
  page.core().serveUntilDelivered(before + kEvents);
  return page.core().view().last.find("\"data\":\"4012345678901\"") != std::string::npos;
}

// The same message sent straight through the shell context.
bool directSends(Page& page, const shell::PluginResult& message) {
  const std::size_t before = page.core().view().delivered;
  const auto context = page.core().controller().commandDelegate();
  for (int i = 0; i < kEvents; ++i) context->sendPluginResult(message, Page::kChannel);
  page.core().serveUntilDelivered(before + kEvents);
  return page.core().view().last.find("\"data\":\"4012345678901\"") != std::string::npos;
}

shell::PluginResult eventMessage() {
  auto result = shell::PluginResult::messageAsDictionary(
      shell::CommandStatus::OK, nlohmann::json{{"dataType", "barcodeDataReceive"}, {"data", "4012345678901"}});
  result.setKeepCallback(true);
  return result;
}

void BM_BarcodeEvents(benchmark::State& state) {
  Page page;
  if (!page.openChannel()) return state.SkipWithError("no event channel");
  const auto plugin = page.plugin();
  bench::everyIteration(state, [&] { return barcodeEvents(page, *plugin); });
  state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_BarcodeEvents)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectSends(benchmark::State& state) {
  Page page;
  if (!page.openChannel()) return state.SkipWithError("no event channel");
  const auto message = eventMessage();
  bench::everyIteration(state, [&] { return directSends(page, message); });
  state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_DirectSends)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both in turn: "share" is the events' rate as a share of the direct sends'.
void BM_BarcodeEventsShareOfDirectSends(benchmark::State& state) {
  Page page;
  if (!page.openChannel()) return state.SkipWithError("no event channel");
  const auto plugin = page.plugin();
  const auto message = eventMessage();
  const auto seconds = bench::inTurn(
      state, [&] { return directSends(page, message); }, [&] { return barcodeEvents(page, *plugin); });
  if (seconds && seconds->second > 0) state.counters["share"] = seconds->first / seconds->second;
}
BENCHMARK(BM_BarcodeEventsShareOfDirectSends)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
