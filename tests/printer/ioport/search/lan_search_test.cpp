// The LAN search against emulated printers that hear the loopback broadcast
// address. The interface records are the test's own, naming en0 with
// 127.0.0.1/8, so the search broadcasts on loopback only. Every emulator of
// these tests listens on 127.255.255.255: the tests take turns (a ctest
// resource lock on the LanSearch tests).

#include <net/if.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "printer/ioport/facade/da_zera.h"
#include "printer/ioport/search/broadcast_address.h"
#include "tests/support/runtime.h"
#include "tools/emulator/printer_emulator.h"

namespace {

using namespace std::chrono_literals;
using printer::DAZera;
using printer::PortInfo;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kBroadcast = "127.255.255.255";

// 127.18.20.<host>: the search tests' printers.
std::string at(int host) { return "127.18.20." + std::to_string(host); }

printer::ScopedInterfaceRecordSource loopbackAsEn0() {
  return printer::ScopedInterfaceRecordSource([] {
    printer::InterfaceRecord en0;
    en0.name = "en0";
    en0.flags = IFF_UP | IFF_RUNNING | IFF_BROADCAST;
    en0.address = 0x0100007F;  // 127.0.0.1 in network order
    en0.netmask = 0x000000FF;  // 255.0.0.0
    return std::optional<std::vector<printer::InterfaceRecord>>(std::vector<printer::InterfaceRecord>{en0});
  });
}

struct SearchPrinter {
  explicit SearchPrinter(int host, const std::string& model = "RAD143 (RAD_O-001)", const std::string& mac = "") {
    tools::EmulatorOptions o;
    o.address = at(host);
    o.modelText = model;
    o.macAddress = mac;
    o.searchBroadcastAddress = kBroadcast;
    emulator = std::make_unique<tools::PrinterEmulator>(o);
    started = emulator->start();
  }
  std::unique_ptr<tools::PrinterEmulator> emulator;
  bool started = false;
};

// An answer of the test's own bytes: MAC, address and, from offset 204, the
// rest of the datagram.
Bytes answer(std::size_t size, int host, std::uint8_t fill) {
  Bytes d(size, fill);
  if (size >= 92) {
    const std::uint8_t mac[6] = {0x00, 0x11, 0x62, 0xEE, 0x00, static_cast<std::uint8_t>(host)};
    std::copy(mac, mac + 6, d.begin() + 78);
    const std::uint8_t ip[4] = {127, 18, 20, static_cast<std::uint8_t>(host)};
    std::copy(ip, ip + 4, d.begin() + 88);
  }
  return d;
}

std::set<std::string> described(const std::vector<PortInfo>& found) {
  std::set<std::string> out;
  for (const auto& info : found) {
    out.insert(info.portName() + "|" + info.macAddress() + "|" +
               (info.modelName().size() > 20 ? std::to_string(info.modelName().size()) + " bytes"
                                              : info.modelName()));
  }
  return out;
}

TEST(LanSearch, CollectsEveryPrinterOnceForAtLeastFiveSeconds) {
  auto interfaces = loopbackAsEn0();
  SearchPrinter first(1);
  SearchPrinter second(2, "DOR100LAN", "00:11:62:aa:bb:02");
  SearchPrinter twin(3, "RIV654 (RAD_O-001)", "00:11:62:aa:bb:02");  // the same MAC as the second
  SearchPrinter junk(4);
  SearchPrinter cut(5);
  SearchPrinter noNul(6);
  for (auto* p : {&first, &second, &twin, &junk, &cut, &noNul}) ASSERT_TRUE(p->started);
  junk.emulator->setModelQueryAnswer(Bytes(10, 0x5A));
  cut.emulator->setModelQueryAnswer(answer(91, 5, 0x41));  // one byte short of the address
  noNul.emulator->setModelQueryAnswer(answer(1024, 6, 0x41));

  std::optional<std::vector<PortInfo>> found;
  std::atomic<bool> done{false};
  const auto start = std::chrono::steady_clock::now();
  std::thread searching([&] {
    found = DAZera::searchPrinter(std::string("TCP:"));
    done = true;
  });
  // Once the first printer has answered, it answers the next request with
  // another model: the first answer stays.
  ASSERT_TRUE(tests::eventually([&] { return first.emulator->datagramAnswers() > 0; }));
  Bytes later = answer(256, 1, 0x00);
  const std::uint8_t sameMac[6] = {0x00, 0x11, 0x62, 0x12, 0x14, 0x01};
  std::copy(sameMac, sameMac + 6, later.begin() + 78);
  const std::string otherModel = "SECOND ANSWER";
  std::copy(otherModel.begin(), otherModel.end(), later.begin() + 204);
  first.emulator->setModelQueryAnswer(later);
  searching.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  ASSERT_TRUE(found);
  std::set<std::string> expected = {
      "TCP:127.18.20.1|00:11:62:12:14:01|RAD143 (RAD_O-001)",
      "TCP:127.18.20.6|00:11:62:ee:00:06|820 bytes",
  };
  // The second and its twin share a MAC address: one of them, the first to
  // answer.
  const auto all = described(*found);
  const bool secondFirst = all.count("TCP:127.18.20.2|00:11:62:aa:bb:02|DOR100LAN") == 1;
  expected.insert(secondFirst ? "TCP:127.18.20.2|00:11:62:aa:bb:02|DOR100LAN"
                              : "TCP:127.18.20.3|00:11:62:aa:bb:02|RIV654 (RAD_O-001)");
  EXPECT_EQ(all, expected);
  EXPECT_EQ(found->size(), 3U);

  // Requests go out again every 3 s while the search runs, and it runs for
  // more than 5 s.
  const auto times = first.emulator->modelQueryTimes();
  ASSERT_GE(times.size(), 2U);
  EXPECT_GE(std::chrono::duration<double>(times[1] - times[0]).count(), 2.9);
  EXPECT_GE(seconds, 5.0);
  // The search sends its request and nothing else: no print connection.
  for (auto* p : {&first, &second, &twin, &junk, &cut, &noNul}) {
    EXPECT_EQ(p->emulator->acceptedConnections(), 0U);
    EXPECT_EQ(p->emulator->statusPortRequests(), 0U);
  }
}

TEST(LanSearch, APrinterThatNeverStopsAnsweringCannotHoldIt) {
  auto interfaces = loopbackAsEn0();
  SearchPrinter flooding(10);
  ASSERT_TRUE(flooding.started);
  flooding.emulator->setSearchFlood(true);
  const auto start = std::chrono::steady_clock::now();
  std::optional<std::vector<PortInfo>> found;
  tests::Latch returned;
  std::thread searching([&] {
    found = DAZera::searchPrinter(std::string("tcp:"));
    returned.open();
  });
  // An answer every 0.5 s never lets the search fall silent; it ends at 10 s.
  ASSERT_TRUE(returned.wait(std::chrono::seconds(30)));
  searching.join();
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 9.9);
  EXPECT_GE(flooding.emulator->datagramAnswers(), 15U);
  ASSERT_TRUE(found);
  EXPECT_EQ(described(*found), std::set<std::string>{"TCP:127.18.20.10|00:11:62:12:14:0a|RAD143 (RAD_O-001)"});
}

}  // namespace
