// printer-emulator: runs the loopback printer until interrupted. Its
// options are in command_line.cpp; --help lists them.
//
// It prints a line for every print connection that ends, with the number of
// bytes it received.

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tools/emulator/command_line.h"
#include "tools/emulator/printer_emulator.h"

namespace {

// The handler only sets this flag, since little else is allowed inside a signal handler; the loop
// in main polls it and does the actual stopping.
volatile std::sig_atomic_t interrupted = 0;
void onSignal(int) { interrupted = 1; }

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  // argv + 1 leaves out the program name, so the parser sees only the options.
  const auto command = tools::parseEmulatorCommand(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!command) {
    std::fprintf(stderr, "printer-emulator: %s\nTry printer-emulator --help.\n", error.c_str());
    return 2;
  }
  if (command->help) {
    std::fputs(tools::emulatorHelp().c_str(), stdout);
    return 0;
  }

  tools::PrinterEmulator printer(command->options);
  if (!printer.start()) {
    std::fprintf(stderr, "printer-emulator: cannot listen on %s\n", printer.startError().c_str());
    return 1;
  }
  if (command->offline) printer.setOffline(true);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::printf("printer-emulator: %s printer on %s:%u\n", tools::printerClassName(command->options.printer),
              command->options.address.c_str(), static_cast<unsigned>(printer.printPort()));
  // Output to a pipe or file is buffered, so without the flush a script waiting for the port would
  // not see this line yet.
  std::fflush(stdout);

  std::size_t reported = 0;
  while (!interrupted) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto records = printer.connectionBytes();
    // The newest record is held back while a connection is open, because it may still be growing;
    // earlier ones are printed at once. With three records and one open connection, 1 and 2 are
    // printed and 3 waits. reported outlives the poll, so no record is printed twice.
    for (; reported < records.size() && (printer.openConnections() == 0 || reported + 1 < records.size());
         ++reported) {
      std::printf("connection %zu: %zu bytes\n", reported + 1, records[reported].size());
      std::fflush(stdout);
    }
  }
  printer.stop();
  return 0;
}
