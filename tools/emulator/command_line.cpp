/*
 * Turns the arguments of printer-emulator into an EmulatorCommand and writes its help, both from
 * one table of options. parseEmulatorCommand splits an argument into name and value, looks the
 * name up and lets the entry's apply function check the value and store it in the command.
 * Arguments are handled from left to right, so a repeated option overwrites what it set before,
 * and the first refusal ends the parse with its reason. emulatorHelp walks the same table, so an
 * option added there is both accepted and documented.
 */
#include "tools/emulator/command_line.h"

#include <arpa/inet.h>

#include <cstdint>
#include <functional>

namespace tools {

namespace {

// A whole decimal number up to max, nothing else (no sign, no blanks).
std::optional<unsigned long> decimal(const std::string& text, unsigned long max) {
  // The length is checked before any arithmetic: ten digits give at most 9999999999, which a
  // 64-bit unsigned long holds. Leading zeros count towards the ten, so "0000009100" is 9100 and
  // one more zero is refused.
  if (text.empty() || text.size() > 10) return std::nullopt;
  unsigned long value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(ch - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

// One or two hexadecimal digits.
std::optional<std::uint8_t> hexByte(const std::string& text) {
  // Two digits at most keep the result within 255, so the cast at the end loses nothing: "1f"
  // gives 1, then 1 * 16 + 15 = 31. A single "a" is 10.
  if (text.empty() || text.size() > 2) return std::nullopt;
  unsigned value = 0;
  for (char ch : text) {
    value <<= 4;
    if (ch >= '0' && ch <= '9') {
      value |= static_cast<unsigned>(ch - '0');
    } else if (ch >= 'a' && ch <= 'f') {
      value |= static_cast<unsigned>(ch - 'a' + 10);
    } else if (ch >= 'A' && ch <= 'F') {
      value |= static_cast<unsigned>(ch - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return static_cast<std::uint8_t>(value);
}

// One row of the option table. Whether value is null decides how the parser reads the argument,
// and its text is the placeholder shown in the help and in the "needs a value" message.
struct Option {
  const char* name;
  const char* value;  // null: a flag
  std::string help;
  // Applies the value (empty for a flag); a reason when it is refused.
  std::function<std::optional<std::string>(EmulatorCommand&, const std::string&)> apply;
};

// The table is built on the first call and lives until the program ends, so the parser can keep
// pointers to its entries. Its order is the order of the help.
const std::vector<Option>& options() {
  static const std::vector<Option> table = {
      {"--address", "A", "the IPv4 address to listen on (default 127.0.0.1)",
       [](EmulatorCommand& c, const std::string& v) -> std::optional<std::string> {
         in_addr a{};
         if (inet_pton(AF_INET, v.c_str(), &a) != 1) return "--address: not an IPv4 address: " + v;
         c.options.address = v;
         return std::nullopt;
       }},
      {"--escpos", nullptr,
       "an ESC/POS printer: announces " + defaultInterfaceName(EmulatedPrinter::EscPos) +
           ", status from port 9101, no status blocks",
       [](EmulatorCommand& c, const std::string&) -> std::optional<std::string> {
         c.options.printer = EmulatedPrinter::EscPos;
         return std::nullopt;
       }},
      {"--portable", nullptr,
       "a portable printer: one connection at a time, one-byte status, identifies itself as " +
           defaultFirmware(EmulatedPrinter::Portable),
       [](EmulatorCommand& c, const std::string&) -> std::optional<std::string> {
         c.options.printer = EmulatedPrinter::Portable;
         return std::nullopt;
       }},
      {"--negotiated", nullptr,
       "a negotiated LAN printer (\"WL\" settings): takes a print connection only after a UDP announcement on "
       "port 9100, status by UDP, firmware " +
           defaultFirmware(EmulatedPrinter::Negotiated),
       [](EmulatorCommand& c, const std::string&) -> std::optional<std::string> {
         // No option turns these two listeners back on, so wherever --negotiated stands among the
         // arguments, both stay off.
         c.options.printer = EmulatedPrinter::Negotiated;
         c.options.listenStatusPort = false;
         c.options.answerModelQuery = false;
         return std::nullopt;
       }},
      {"--port", "P", "the print port, 0 to 65535 (default 9100; 0: one the system picks)",
       [](EmulatorCommand& c, const std::string& v) -> std::optional<std::string> {
         const auto n = decimal(v, 65535);
         if (!n) return "--port: not a port from 0 to 65535: " + v;
         c.options.printPort = static_cast<std::uint16_t>(*n);
         return std::nullopt;
       }},
      {"--latency-ms", "N", "how long a job takes to print, in milliseconds (default 0; 20 for --negotiated)",
       [](EmulatorCommand& c, const std::string& v) -> std::optional<std::string> {
         // The bound is one day: 24 * 3600 * 1000 = 86400000, the figure in the message.
         const auto n = decimal(v, 24UL * 3600 * 1000);
         if (!n) return "--latency-ms: not a number of milliseconds from 0 to 86400000: " + v;
         c.options.printLatency = std::chrono::milliseconds(*n);
         return std::nullopt;
       }},
      {"--interface", "NAME", "the interface name the model answer announces (DOR100LAN: status from port 9101)",
       [](EmulatorCommand& c, const std::string& v) -> std::optional<std::string> {
         c.options.interfaceName = v;
         return std::nullopt;
       }},
      {"--model", "TEXT", "the model text of the model answer (default RAD143 (RAD_O-001))",
       [](EmulatorCommand& c, const std::string& v) -> std::optional<std::string> {
         c.options.modelText = v;
         return std::nullopt;
       }},
      {"--firmware", "TEXT", "the firmware text the printer answers with",
       [](EmulatorCommand& c, const std::string& v) -> std::optional<std::string> {
         c.options.firmware = v;
         return std::nullopt;
       }},
      {"--dip1", "HEX", "the DIP-switch byte of channel 1, 00 to FF (default 00)",
       [](EmulatorCommand& c, const std::string& v) -> std::optional<std::string> {
         const auto b = hexByte(v);
         if (!b) return "--dip1: not a hexadecimal byte 00 to FF: " + v;
         c.options.dipSwitch1 = *b;
         return std::nullopt;
       }},
      {"--dip2", "HEX", "the DIP-switch byte of channel 2, 00 to FF (default 00)",
       [](EmulatorCommand& c, const std::string& v) -> std::optional<std::string> {
         const auto b = hexByte(v);
         if (!b) return "--dip2: not a hexadecimal byte 00 to FF: " + v;
         c.options.dipSwitch2 = *b;
         return std::nullopt;
       }},
      {"--mac", "MAC", "the MAC address the model answer gives, six hex pairs joined by : (default 00:11:62 and the "
                       "address's last three bytes)",
       [](EmulatorCommand& c, const std::string& v) -> std::optional<std::string> {
         // Six pairs and five colons make 17 characters. The length is settled first, so that
         // substr and v[i + 2] stay inside the text; i then stops at 0, 3, 6, 9, 12 and 15, and
         // the last pair has no colon after it.
         bool valid = v.size() == 17;
         for (std::size_t i = 0; valid && i < 17; i += 3) {
           valid = hexByte(v.substr(i, 2)).has_value() && (i == 15 || v[i + 2] == ':');
         }
         if (!valid) return "--mac: not six hexadecimal pairs joined by ':': " + v;
         c.options.macAddress = v;
         return std::nullopt;
       }},
      {"--search-broadcast", "A", "also answer the printer search sent to this IPv4 broadcast address",
       [](EmulatorCommand& c, const std::string& v) -> std::optional<std::string> {
         in_addr a{};
         if (inet_pton(AF_INET, v.c_str(), &a) != 1) return "--search-broadcast: not an IPv4 address: " + v;
         c.options.searchBroadcastAddress = v;
         return std::nullopt;
       }},
      {"--no-status-port", nullptr, "do not listen on TCP port 9101",
       [](EmulatorCommand& c, const std::string&) -> std::optional<std::string> {
         c.options.listenStatusPort = false;
         return std::nullopt;
       }},
      {"--no-model-query", nullptr, "do not answer the model query on UDP port 22222",
       [](EmulatorCommand& c, const std::string&) -> std::optional<std::string> {
         c.options.answerModelQuery = false;
         return std::nullopt;
       }},
      {"--offline", nullptr, "start offline",
       [](EmulatorCommand& c, const std::string&) -> std::optional<std::string> {
         c.offline = true;
         return std::nullopt;
       }},
      {"--help", nullptr, "print this help and exit",
       [](EmulatorCommand& c, const std::string&) -> std::optional<std::string> {
         c.help = true;
         return std::nullopt;
       }},
  };
  return table;
}

}  // namespace

// The switch has no default label, so a compiler that warns about unhandled enumerators points
// here when a printer class is added. The final return serves Portable.
const char* printerClassName(EmulatedPrinter printer) {
  switch (printer) {
    case EmulatedPrinter::Vuva: return "Vuva";
    case EmulatedPrinter::EscPos: return "ESC/POS";
    case EmulatedPrinter::Negotiated: return "negotiated";
    case EmulatedPrinter::Portable: break;
  }
  return "portable";
}

// error must not be null: every refusal writes to it, while success leaves it as it was. --help
// does not end the parse, so a wrong option after it is still refused.
std::optional<EmulatorCommand> parseEmulatorCommand(const std::vector<std::string>& args, std::string* error) {
  EmulatorCommand command;
  const std::vector<Option>& table = options();
  std::string mode;  // the printer class option given, if any
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only the first '=' splits: "--model=a=b" gives the value "a=b". Without one, equals is npos
    // and substr returns the whole argument.
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const Option* option = nullptr;
    for (const auto& o : table) {
      if (name == o.name) option = &o;
    }
    if (option == nullptr) {
      *error = "unknown option: " + arg;
      return std::nullopt;
    }
    std::string value;
    if (option->value == nullptr) {
      // A flag refuses even an empty value, so "--offline=" is an error.
      if (equals != std::string::npos) {
        *error = name + " takes no value";
        return std::nullopt;
      }
    } else if (equals != std::string::npos) {
      // The value may be empty here: "--model=" sets an empty text, while "--port=" is turned down
      // by decimal.
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like, so "--model --offline" makes
      // "--offline" the model text. The increment keeps the loop from reading it again as an
      // option.
      value = args[++i];
    } else {
      *error = name + " needs a value (" + option->value + ")";
      return std::nullopt;
    }
    // A refusal may come after other options have changed the command; it is dropped with the
    // return, so no caller sees it half filled.
    if (auto refused = option->apply(command, value)) {
      *error = *refused;
      return std::nullopt;
    }
    if (name == "--escpos" || name == "--portable" || name == "--negotiated") {
      // The same class may be given twice; a second, different one is an error, since it would
      // overwrite only part of what --negotiated sets.
      if (!mode.empty() && mode != name) {
        *error = "--escpos, --portable and --negotiated: choose one printer";
        return std::nullopt;
      }
      mode = name;
    }
  }
  return command;
}

std::string emulatorHelp() {
  using P = EmulatedPrinter;
  std::string help =
      "usage: printer-emulator [OPTION]...\n"
      "Plays a LAN receipt printer until interrupted: print data on TCP port 9100, status\n"
      "requests on TCP 9101, the model query on UDP 22222. Prints a line for every print\n"
      "connection that ends.\n"
      "\n"
      "What each printer announces in its model answer and answers with:\n"
      "  (no mode)  a desktop Vuva printer: interface " +
      defaultInterfaceName(P::Vuva) + ", status blocks on the print connection,\n" +
      "             firmware " + defaultFirmware(P::Vuva) + "\n" +
      "  --escpos   an ESC/POS printer: interface " + defaultInterfaceName(P::EscPos) +
      ", status from port 9101,\n" + "             firmware " + defaultFirmware(P::EscPos) + "\n" +
      "  --portable a portable printer: interface " + defaultInterfaceName(P::Portable) +
      ", identification " + defaultFirmware(P::Portable) + "\n" +
      "  --negotiated a negotiated LAN printer: announcement and status by UDP port 9100,\n" +
      "             firmware " + defaultFirmware(P::Negotiated) + "\n" +
      "\n"
      "Options (--opt VALUE or --opt=VALUE):\n";
  for (const auto& o : options()) {
    std::string left = std::string("  ") + o.name + (o.value ? std::string(" ") + o.value : std::string());
    // "  --port P" has 10 characters and is padded to 22, so the help texts line up; a longer left
    // side would be kept whole, and the blank after it still parts the two.
    if (left.size() < 22) left.resize(22, ' ');
    help += left + " " + o.help + "\n";
  }
  return help;
}

}  // namespace tools
