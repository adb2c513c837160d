// printer-emulator's command line: the parser on its own, and the program
// itself run as people run it.

#include "tools/emulator/command_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "printer/ioport/lan_port.h"
#include "printer/ioport/printer_status.h"
#include "printer/ioport/wifi_port.h"

namespace {

using namespace std::chrono_literals;

// --- The parser --------------------------------------------------------------

TEST(EmulatorCommandLine, BothValueFormsAndTheModes) {
  std::string error;
  // Mixes "--name value" with "--name=value" in one call. DIP values are read as hexadecimal
  // without a prefix and in either case: "81" is 0x81, not 81, and "fe" is 0xFE.
  auto c = tools::parseEmulatorCommand({"--port", "9103", "--latency-ms=250", "--dip1", "81", "--dip2=fe",
                                        "--address=127.1.2.3", "--interface", "DOR100LAN", "--escpos", "--offline"},
                                       &error);
  // Has to stop the test on failure, because the lines below dereference the result.
  ASSERT_TRUE(c) << error;
  EXPECT_EQ(c->options.printPort, 9103);
  EXPECT_EQ(c->options.printLatency, 250ms);
  EXPECT_EQ(c->options.dipSwitch1, 0x81);
  EXPECT_EQ(c->options.dipSwitch2, 0xFE);
  EXPECT_EQ(c->options.address, "127.1.2.3");
  EXPECT_EQ(c->options.interfaceName, "DOR100LAN");
  EXPECT_EQ(c->options.printer, tools::EmulatedPrinter::EscPos);
  EXPECT_TRUE(c->offline);
  EXPECT_FALSE(c->help);

  // Port 0 and latency 0 are valid lower ends. Naming the same printer twice is accepted; only two
  // different ones are refused, as the next test shows.
  c = tools::parseEmulatorCommand({"--port=0", "--latency-ms", "0", "--portable", "--portable"}, &error);
  ASSERT_TRUE(c) << error;
  EXPECT_EQ(c->options.printPort, 0);
  EXPECT_EQ(c->options.printer, tools::EmulatedPrinter::Portable);
  // The highest port that fits 16 bits; 65536 is among the refused values below.
  c = tools::parseEmulatorCommand({"--port", "65535"}, &error);
  ASSERT_TRUE(c) << error;
  EXPECT_EQ(c->options.printPort, 65535);
  // The negotiated printer has neither the status port nor the model query.
  c = tools::parseEmulatorCommand({"--negotiated"}, &error);
  ASSERT_TRUE(c) << error;
  EXPECT_EQ(c->options.printer, tools::EmulatedPrinter::Negotiated);
  EXPECT_FALSE(c->options.listenStatusPort);
  EXPECT_FALSE(c->options.answerModelQuery);
  // Nothing given: the Vuva printer with its own interface and firmware.
  c = tools::parseEmulatorCommand({}, &error);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->options.printer, tools::EmulatedPrinter::Vuva);
  // The parser leaves the name unset and fills in no default, so a name that was given can be told
  // from none.
  EXPECT_FALSE(c->options.interfaceName);
}

TEST(EmulatorCommandLine, RefusedValuesNameTheirOption) {
  // Each row pairs the arguments with text that the error must hold. "1FF" is hexadecimal but too
  // wide for one byte, "9 100" starts with a valid number but goes on, "--port" alone has no value
  // after it, and --offline is a switch that takes none.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--port", "x"}, "--port"},
      {{"--port", "65536"}, "--port"},
      {{"--port=-1"}, "--port"},
      {{"--port", "9 100"}, "--port"},
      {{"--port"}, "--port"},
      {{"--latency-ms", "-5"}, "--latency-ms"},
      {{"--latency-ms=abc"}, "--latency-ms"},
      {{"--latency-ms="}, "--latency-ms"},
      {{"--dip1", "1FF"}, "--dip1"},
      {{"--dip2=g0"}, "--dip2"},
      {{"--address", "printer.local"}, "--address"},
      {{"--offline=yes"}, "--offline"},
      {{"--escpos", "--portable"}, "choose one printer"},
      {{"--portable", "--port", "9100", "--escpos"}, "choose one printer"},
      {{"--negotiated", "--escpos"}, "choose one printer"},
      {{"--colour"}, "--colour"},
  };
  for (const auto& [args, named] : cases) {
    std::string error;
    EXPECT_FALSE(tools::parseEmulatorCommand(args, &error)) << args.front();
    // Looks for the option's name anywhere in the message, so the wording around it may change
    // freely.
    EXPECT_NE(error.find(named), std::string::npos) << error;
  }
}

// --- The program ---------------------------------------------------------------

struct Program {
  // -1 stands for a program that was not started, which is why the tests assert a pid above 0
  // before they read or wait.
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

Program start(const std::vector<std::string>& args) {
  int out[2];
  int err[2];
  // Close-on-exec keeps the pipes' own descriptors out of the new program. The copies that dup2
  // makes on 1 and 2 do not carry the flag, so its output still arrives.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
  // Everything the child needs is made before the fork: it only execs.
  std::string program = PRINTER_EMULATOR_COMMAND;
  // execv takes pointers to writable characters, so the arguments are copied. The pointers hold
  // because neither the copy nor the path changes after they are taken.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (auto& arg : copy) argv.push_back(arg.data());
  // execv finds the end of the list by this null pointer.
  argv.push_back(nullptr);
  // The child gets its output streams and runs the program; if that fails it leaves with 127,
  // which finish then returns. The parent closes its write ends, or its reads would never see the
  // end of the stream.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  return Program{pid, out[0], err[0]};
}

// Reads what the program writes until the text holds a line end (or, with
// untilEnd, until it closes the stream).
std::string readFrom(int fd, bool untilEnd) {
  std::string text;
  // A limit for the whole read. When it passes, the text so far is returned and the caller's check
  // fails on it, so a program that hangs cannot hang the test.
  const auto limit = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < limit) {
    // Checked before each wait, so a line that has already arrived is returned without waiting for
    // more. The text may run on past the line end, as a read takes whatever is there.
    if (!untilEnd && text.find('\n') != std::string::npos) break;
    pollfd p{fd, POLLIN, 0};
    // Waits a second at most, so that the limit is looked at again even when nothing is written.
    if (::poll(&p, 1, 1000) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // 0 is the end of the stream: the program has closed its side, usually by exiting.
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// Ends the program (the run's own process only) and gives its exit code.
int finish(Program& run, bool interrupt) {
  // Only for a program that would go on serving. Those that end by themselves are just waited for.
  if (interrupt) ::kill(run.pid, SIGTERM);
  int status = 0;
  ::waitpid(run.pid, &status, 0);
  ::close(run.out);
  ::close(run.err);
  // A program killed by a signal gives -1. An expected 0 after SIGTERM therefore means that it
  // caught the signal and left in the normal way.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(EmulatorProgram, HelpOnStandardOutput) {
  Program run = start({"--help"});
  ASSERT_GT(run.pid, 0);
  const std::string out = readFrom(run.out, true);
  const std::string err = readFrom(run.err, true);
  EXPECT_EQ(finish(run, false), 0);
  EXPECT_EQ(err, "");
  for (const char* option : {"--address", "--escpos", "--portable", "--negotiated", "--port", "--latency-ms", "--interface",
                             "--model", "--firmware", "--dip1", "--dip2", "--no-status-port", "--no-model-query",
                             "--offline", "--help"}) {
    // The spaces around the name make it an entry of its own, so "--no-model-query" cannot pass
    // for "--model".
    EXPECT_NE(out.find(std::string("  ") + option + " "), std::string::npos) << option;
  }
  // What each mode announces.
  EXPECT_NE(out.find("ZEZI-ZE05/06"), std::string::npos);
  EXPECT_NE(out.find("ESCPOS-LAN"), std::string::npos);
  EXPECT_NE(out.find("ZA-Z300O"), std::string::npos);
}

TEST(EmulatorProgram, ABadValueIsAnErrorNamingTheOption) {
  Program run = start({"--latency-ms", "-20"});
  ASSERT_GT(run.pid, 0);
  const std::string out = readFrom(run.out, true);
  const std::string err = readFrom(run.err, true);
  // 2 is the code for a bad command line; a port that cannot be bound gives 1, as in the next
  // test.
  EXPECT_EQ(finish(run, false), 2);
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("--latency-ms"), std::string::npos) << err;
}

TEST(EmulatorProgram, APortInUseNamesTheAddressThePortAndTheReason) {
  // The program tests that listen each use a loopback address of their own, so they can share port
  // 9100 without meeting.
  const char* at = "127.8.16.3";
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(9100);
  inet_pton(AF_INET, at, &address.sin_addr);
  const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The socket holds the port until the program has ended, so its own attempt to listen must fail.
  ASSERT_EQ(::listen(taken, 1), 0);
  Program run = start({"--address", at});
  ASSERT_GT(run.pid, 0);
  const std::string err = readFrom(run.err, true);
  EXPECT_EQ(finish(run, false), 1);
  ::close(taken);
  EXPECT_NE(err.find("127.8.16.3:9100"), std::string::npos) << err;
  EXPECT_NE(err.find("Address already in use"), std::string::npos) << err;
}

TEST(EmulatorProgram, TheListeningLineNamesThePortBound) {
  // Port 0 lets the system choose a free port, so the printed line is the only way to learn it.
  Program run = start({"--address=127.8.16.4", "--port=0", "--no-status-port", "--no-model-query"});
  ASSERT_GT(run.pid, 0);
  // Reading the line also puts the steps in order: the test connects only once the program has
  // said that it is listening.
  const std::string line = readFrom(run.out, false);
  const std::string prefix = "printer-emulator: Vuva printer on 127.8.16.4:";
  // rfind from position 0 can match only at the start, so this tests for a prefix.
  ASSERT_EQ(line.rfind(prefix, 0), 0U) << line;
  // stoi stops at the first character that is no digit, so whatever follows the number on the line
  // does no harm.
  const int port = std::stoi(line.substr(prefix.size()));
  EXPECT_GT(port, 0);
  // The printer is there and greets with its status block.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, "127.8.16.4", &address.sin_addr);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::uint8_t greeting = 0;
  // One byte is enough to tell that the greeting came; recv waits for it.
  EXPECT_EQ(::recv(fd, &greeting, 1, 0), 1);
  EXPECT_EQ(greeting, 0x23);
  ::close(fd);
  EXPECT_EQ(finish(run, true), 0);
}

TEST(EmulatorProgram, TheEscPosPrinterOpensPrintsAndTellsItsFirmware) {
  Program run = start({"--escpos", "--address", "127.8.16.5"});
  ASSERT_GT(run.pid, 0);
  const std::string line = readFrom(run.out, false);
  ASSERT_NE(line.find("ESC/POS printer on 127.8.16.5:9100"), std::string::npos) << line;

  // The port name gives no port number, so this relies on the program listening on 9100, as the
  // line above confirmed.
  printer::LanPortHandle* h = printer::OpenPort("TCP:127.8.16.5", "escpos", 1000, 2);
  ASSERT_NE(h, nullptr);
  printer::VuvaPrinterStatus_2 status{};
  EXPECT_EQ(printer::BeginCheckedBlockEx(h, &status, 2), 1);
  const std::string job = "a receipt\n";
  std::uint32_t count = 0;
  EXPECT_EQ(printer::WritePort(h, reinterpret_cast<const std::uint8_t*>(job.data()),
                               static_cast<std::uint32_t>(job.size()), &count),
            1);
  EXPECT_EQ(count, job.size());
  EXPECT_EQ(printer::EndCheckedBlockEx(h, &status, 2), 1);
  EXPECT_EQ(status.offline, 0U);
  // The firmware is fetched here first, then read from the handle. The null check must stop the
  // test, since the string comparison needs a real string.
  ASSERT_EQ(printer::RetrieveFirmwareInformation(h), 1);
  ASSERT_NE(printer::GetFirmwareInformation(h), nullptr);
  EXPECT_STREQ(printer::GetFirmwareInformation(h), "ESCPOS-LAN Ver1.0");
  // Closed while the program still runs, so the connection ends from this side.
  printer::ClosePort(h);
  EXPECT_EQ(finish(run, true), 0);
}

TEST(EmulatorProgram, TheNegotiatedPrinterTakesAnAnnouncedPortAndPrints) {
  Program run = start({"--negotiated", "--address", "127.19.40.1", "--firmware", "RAD143W Ver2.0"});
  ASSERT_GT(run.pid, 0);
  const std::string line = readFrom(run.out, false);
  ASSERT_NE(line.find("negotiated printer on 127.19.40.1:9100"), std::string::npos) << line;

  // Opens by asking the printer for a connection first, the exchange that the negotiated mode
  // answers.
  auto port = printer::WiFiPort::init("127.19.40.1", 1000, false, true);
  ASSERT_TRUE(port);
  printer::VuvaPrinterStatus_2 status{};
  port->beginCheckedBlock(&status, 2);
  const std::string job = "a receipt\n";
  EXPECT_EQ(port->writePort(reinterpret_cast<const std::uint8_t*>(job.data()), job.size(), 0,
                            static_cast<std::uint32_t>(job.size())),
            job.size());
  port->endCheckedBlock(&status, 2);
  EXPECT_EQ(status.offline, 0U);
  // The version is the part after "Ver" in the firmware text given at the start: "RAD143W Ver2.0"
  // gives "2.0".
  EXPECT_EQ(port->getFirmwareInformation().at("FirmwareVersion"), "2.0");
  port.reset();
  // The program reports the connection once it has ended.
  EXPECT_NE(readFrom(run.out, false).find("connection 1: "), std::string::npos);
  EXPECT_EQ(finish(run, true), 0);
}

}  // namespace
