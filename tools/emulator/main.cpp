// printer-emulator: runs the loopback printer until interrupted.
//
//   printer-emulator [--address 127.0.0.1] [--escpos | --portable] [--port 9100]
//                    [--latency-ms N] [--interface NAME] [--model TEXT]
//                    [--firmware TEXT] [--dip1 HEX] [--dip2 HEX]
//                    [--no-status-port] [--no-model-query] [--offline]
//                    [--mac AA:BB:CC:DD:EE:FF] [--search-broadcast ADDRESS]
//
// It prints a line for every print connection that ends, with the number of
// bytes it received.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tools/emulator/printer_emulator.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;
void onSignal(int) { interrupted = 1; }

int usage() {
  std::fprintf(stderr,
               "usage: printer-emulator [--address A] [--escpos | --portable] [--port P] [--latency-ms N]\n"
               "                        [--interface NAME] [--model TEXT] [--firmware TEXT]\n"
               "                        [--dip1 HEX] [--dip2 HEX] [--no-status-port]\n"
               "                        [--no-model-query] [--offline] [--mac MAC]\n"
               "                        [--search-broadcast ADDRESS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tools::EmulatorOptions options;
  bool offline = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (arg == "--escpos") {
      options.printer = tools::EmulatedPrinter::EscPos;
    } else if (arg == "--portable") {
      options.printer = tools::EmulatedPrinter::Portable;
      options.firmware = "ZA-Z300O";
    } else if (arg == "--no-status-port") {
      options.listenStatusPort = false;
    } else if (arg == "--no-model-query") {
      options.answerModelQuery = false;
    } else if (arg == "--offline") {
      offline = true;
    } else if ((v = value()) == nullptr) {
      return usage();
    } else if (arg == "--address") {
      options.address = v;
    } else if (arg == "--port") {
      options.printPort = static_cast<std::uint16_t>(std::atoi(v));
    } else if (arg == "--latency-ms") {
      options.printLatency = std::chrono::milliseconds(std::atoi(v));
    } else if (arg == "--interface") {
      options.interfaceName = v;
    } else if (arg == "--model") {
      options.modelText = v;
    } else if (arg == "--firmware") {
      options.firmware = v;
    } else if (arg == "--dip1") {
      options.dipSwitch1 = static_cast<std::uint8_t>(std::strtoul(v, nullptr, 16));
    } else if (arg == "--mac") {
      options.macAddress = v;
    } else if (arg == "--search-broadcast") {
      options.searchBroadcastAddress = v;
    } else if (arg == "--dip2") {
      options.dipSwitch2 = static_cast<std::uint8_t>(std::strtoul(v, nullptr, 16));
    } else {
      return usage();
    }
  }

  tools::PrinterEmulator printer(options);
  if (!printer.start()) {
    std::fprintf(stderr, "printer-emulator: cannot listen on %s\n", options.address.c_str());
    return 1;
  }
  if (offline) printer.setOffline(true);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::printf("printer-emulator: %s printer on %s:%u\n",
              options.printer == tools::EmulatedPrinter::Vuva     ? "Vuva"
              : options.printer == tools::EmulatedPrinter::EscPos ? "ESC/POS"
                                                                  : "portable",
              options.address.c_str(),
              options.printPort);
  std::fflush(stdout);

  std::size_t reported = 0;
  while (!interrupted) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto records = printer.connectionBytes();
    for (; reported < records.size() && (printer.openConnections() == 0 || reported + 1 < records.size());
         ++reported) {
      std::printf("connection %zu: %zu bytes\n", reported + 1, records[reported].size());
      std::fflush(stdout);
    }
  }
  printer.stop();
  return 0;
}
