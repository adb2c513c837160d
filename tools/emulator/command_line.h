#pragma once
// The command line of printer-emulator: its options, their help and their
// checks. Every option takes its value as "--opt value" or "--opt=value".

#include <optional>
#include <string>
#include <vector>

#include "tools/emulator/printer_emulator.h"

namespace tools {

struct EmulatorCommand {
  EmulatorOptions options;
  bool offline = false;  // start offline
  bool help = false;     // print the help and exit
};

// The command of the arguments after the program name, or nothing with a
// one-line reason that names the option at fault.
std::optional<EmulatorCommand> parseEmulatorCommand(const std::vector<std::string>& args, std::string* error);

// Every option with a line about it, and what each printer class announces.
std::string emulatorHelp();

// "Vuva", "ESC/POS" or "portable".
const char* printerClassName(EmulatedPrinter printer);

}  // namespace tools
