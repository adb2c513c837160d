// The end of a checked block on every LAN printer class, while the printer
// takes its time to print: the end waits for the printed job within its
// limit and gives up past it, without leaving a socket behind.

#include <string>

#include "printer/ioport/lan_port.h"
#include "tests/printer/ioport/lan_test_support.h"

namespace {

using namespace lan_test;

enum class Kind { Vuva, EscPos, Portable };

struct EndCase {
  const char* name;
  Kind kind;
  std::chrono::milliseconds latency;
  std::uint32_t ioTimeoutMillis;
  std::uint32_t endLimitMillis;
  bool splitReplies;
  int result;
  double atLeastSeconds;  // the end waited at least this long
};

tools::EmulatorOptions optionsFor(Kind kind, const std::string& at) {
  if (kind == Kind::Vuva) return vuva(at);
  if (kind == Kind::EscPos) return escPos(at);
  return portable(at);
}

TEST(CheckedBlockEnd, UnderPrintLatencyAndEndTimeOut) {
  const EndCase cases[] = {
      {"Vuva printed in time", Kind::Vuva, 700ms, 1000, 3000, false, 1, 0.65},
      // The limit counts whole seconds: more than one since the start.
      {"Vuva printing too long", Kind::Vuva, 5000ms, 1000, 1000, false, 0, 0.95},
      {"ESC/POS printed in time, reply byte by byte", Kind::EscPos, 400ms, 1000, 1000, true, 1, 0.35},
      {"ESC/POS printing too long", Kind::EscPos, 5000ms, 1000, 1000, false, 0, 1.0},
      // The answer's wait is one read of the I/O time-out: it must outlast
      // the print.
      {"portable printed in time", Kind::Portable, 2000ms, 3000, 10000, false, 1, 2.0},
      // Each read gives up after 0.5 s and reconnects; the limit ends it.
      {"portable printing too long", Kind::Portable, 5000ms, 500, 1000, false, 0, 0.95},
  };
  int host = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto options = optionsFor(c.kind, address(14, host++));
    options.printLatency = c.latency;
    Printer p(options);
    ASSERT_TRUE(p.started);
    const int sockets = socketCount();
    const char* settings = c.kind == Kind::EscPos ? "escpos" : c.kind == Kind::Portable ? "portable" : "";
    Handle h = open(p, settings, c.ioTimeoutMillis, c.kind == Kind::EscPos ? 2 : 1);
    ASSERT_TRUE(h);
    p.emulator.setSplitReplies(c.splitReplies);
    printer::SetEndCheckedBlockTimeoutMillis(h.get(), c.endLimitMillis);
    printer::VuvaPrinterStatus_2 s{};
    ASSERT_EQ(printer::BeginCheckedBlockEx(h.get(), &s, 2), 1);
    const Bytes job(300, 'j');
    std::uint32_t count = 0;
    ASSERT_EQ(printer::WritePort(h.get(), job.data(), static_cast<std::uint32_t>(job.size()), &count), 1);
    EXPECT_EQ(count, job.size());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(printer::EndCheckedBlockEx(h.get(), &s, 2), c.result);
    EXPECT_GE(secondsSince(start), c.atLeastSeconds);
    if (c.result == 1 && c.kind == Kind::Vuva) {
      EXPECT_EQ(s.etbCounter, 2);
    }
    h.reset();
    ASSERT_TRUE(p.emulator.waitUntilIdle(5s));
    EXPECT_EQ(socketCount(), sockets);
  }
}

}  // namespace
