#pragma once
// Helpers for the negotiated LAN port's tests: the emulated negotiated
// printer on a loopback address of the test's own, raised reasons, and a
// test clock that the port's pauses move.

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "printer/ioport/port_exception.h"
#include "printer/ioport/wifi_port.h"
#include "tests/printer/ioport/lan_test_support.h"
#include "tools/emulator/printer_emulator.h"

namespace wifi_test {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// 127.19.<group>.<host>: every test passes numbers no other test uses.
inline std::string address(int group, int host) {
  return "127.19." + std::to_string(group) + "." + std::to_string(host);
}

inline tools::EmulatorOptions negotiated(const std::string& at) {
  tools::EmulatorOptions o;
  o.address = at;
  o.printer = tools::EmulatedPrinter::Negotiated;
  o.listenStatusPort = false;
  o.answerModelQuery = false;
  return o;
}

// The same on a clock of the test's (the test clock of its port's pauses).
inline tools::EmulatorOptions negotiated(const std::string& at, std::shared_ptr<platform::Clock> clock) {
  tools::EmulatorOptions o = negotiated(at);
  o.clock = std::move(clock);
  return o;
}

// A started printer.
using lan_test::Printer;

// The reason a call raised, "" when it raised none.
inline std::string raised(const std::function<void()>& run) {
  try {
    run();
  } catch (const printer::PortException& e) {
    return e.reason();
  }
  return "";
}

// A process clock that only the port's own pauses move (each moves it to
// its end at once); the printer may run on it too.
struct PausedClock {
  PausedClock() : clock(std::make_shared<platform::TestClock>()), installed(clock) { clock->setAutoAdvance(true); }
  std::shared_ptr<platform::TestClock> clock;
  platform::ScopedClock installed;
};

inline double millisBetween(platform::TimePoint a, platform::TimePoint b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// A negotiated port on the printer at `at` with a short I/O time-out.
inline std::shared_ptr<printer::WiFiPort> open(const std::string& at, std::uint32_t ioTimeoutMillis = 1000) {
  return printer::WiFiPort::init(at, ioTimeoutMillis, false, true);
}

// A started printer and a negotiated port on it.
struct Connected {
  explicit Connected(tools::EmulatorOptions options) : printer(std::move(options)) {}
  Printer printer;
  std::shared_ptr<printer::WiFiPort> port;
};

// Null when the printer did not start or the port did not open.
inline std::unique_ptr<Connected> connected(tools::EmulatorOptions options, std::uint32_t ioTimeoutMillis = 1000) {
  auto c = std::make_unique<Connected>(std::move(options));
  if (!c->printer.started) return nullptr;
  c->port = open(c->printer.emulator.options().address, ioTimeoutMillis);
  if (!c->port) return nullptr;
  return c;
}

}  // namespace wifi_test
