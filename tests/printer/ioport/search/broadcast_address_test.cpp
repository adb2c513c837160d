// Which interface the LAN search broadcasts on, over interface records of
// the test's own (never the machine's).

#include "printer/ioport/search/broadcast_address.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <gtest/gtest.h>

#include "printer/ioport/facade/da_zera.h"

namespace {

using printer::InterfaceRecord;

// Builds interface records by hand and checks which one yields the broadcast address, first
// through the chooser alone and then through the search's own entry points with a substituted
// record source. These flags describe a usable LAN interface; cases that must be passed over leave
// one out or use others.
constexpr unsigned kLan = IFF_UP | IFF_RUNNING | IFF_BROADCAST | IFF_MULTICAST;

// A null address or mask leaves that field as the record was constructed, which stands for an
// interface without IPv4 data.
InterfaceRecord record(const char* name, unsigned flags, const char* address, const char* mask) {
  InterfaceRecord r;
  r.name = name;
  r.flags = flags;
  if (address) r.address = ::inet_addr(address);
  if (mask) r.netmask = ::inet_addr(mask);
  return r;
}
InterfaceRecord lan(const char* name, const char* address, const char* mask = "255.255.255.0") {
  return record(name, kLan, address, mask);
}

std::string dotted(std::uint32_t networkOrder) {
  in_addr a{};
  a.s_addr = networkOrder;
  // inet_ntoa returns a static buffer; the returned string copies it before another call can
  // overwrite it.
  return ::inet_ntoa(a);
}

TEST(BroadcastAddress, ChoosesTheLanInterface) {
  struct Case {
    const char* what;
    std::vector<InterfaceRecord> records;
    const char* broadcast;
  };
  const InterfaceRecord loopback = record("lo", IFF_UP | IFF_RUNNING | IFF_LOOPBACK, "127.0.0.1", "255.0.0.0");
  const Case cases[] = {
      {"en0", {loopback, lan("en0", "192.168.1.20")}, "192.168.1.255"},
      {"enp3s0", {lan("enp3s0", "10.1.2.3", "255.255.0.0")}, "10.1.255.255"},
      {"eth0", {lan("eth0", "172.16.5.4", "255.240.0.0")}, "172.31.255.255"},
      {"wlan0", {lan("wlan0", "192.168.0.9")}, "192.168.0.255"},
      {"en before eth before wl", {lan("wlan0", "10.0.3.1"), lan("eth0", "10.0.2.1"), lan("enp3s0", "10.0.1.1")},
       "10.0.1.255"},
      {"eth before wl", {lan("wlp2s0", "10.0.3.1"), lan("eth1", "10.0.2.1")}, "10.0.2.255"},
      {"a bridge holding the LAN", {loopback, lan("br0", "192.168.7.2")}, "192.168.7.255"},
      {"the first of the rest", {lan("docker0", "172.17.0.1", "255.255.0.0"), lan("br0", "192.168.7.2")},
       "172.17.255.255"},
      {"the first of the rest, again", {lan("br0", "192.168.7.2"), lan("docker0", "172.17.0.1", "255.255.0.0")},
       "192.168.7.255"},
      {"loopback only", {loopback}, "0.0.0.0"},
      {"down", {record("en0", IFF_RUNNING | IFF_BROADCAST, "10.0.0.2", "255.0.0.0"), lan("eth0", "10.9.0.2")},
       "10.9.0.255"},
      {"not running", {record("en0", IFF_UP | IFF_BROADCAST, "10.0.0.2", "255.0.0.0")}, "0.0.0.0"},
      {"point-to-point", {record("ppp0", IFF_UP | IFF_RUNNING | IFF_POINTOPOINT, "10.64.0.1", "255.255.255.255")},
       "0.0.0.0"},
      {"IPv6 only", {record("en0", kLan, nullptr, nullptr)}, "0.0.0.0"},
      {"no mask", {record("en0", kLan, "10.0.0.2", nullptr)}, "0.0.0.0"},
      {"IPv4 after IPv6", {record("en0", kLan, nullptr, nullptr), lan("en0", "192.168.5.5")}, "192.168.5.255"},
      {"nothing", {}, "0.0.0.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dotted(printer::chooseBroadcastAddress(c.records)), c.broadcast) << c.what;
  }
}

TEST(BroadcastAddress, TheSearchReadsTheInstalledSource) {
  // Declared before the source, whose lambda holds a reference to it.
  int reads = 0;
  printer::ScopedInterfaceRecordSource source([&]() -> std::optional<std::vector<InterfaceRecord>> {
    ++reads;
    // This en0 has a loopback address but not the loopback flag, so it is still eligible and wins
    // by name.
    return std::vector<InterfaceRecord>{lan("en0", "127.0.0.1", "255.0.0.0"), lan("eth0", "10.1.1.1")};
  });
  EXPECT_EQ(dotted(printer::DAZera::wifiBroadcastAddress()), "127.255.255.255");
  EXPECT_EQ(printer::localIPv4Addresses(), (std::vector<std::string>{"127.0.0.1", "10.1.1.1"}));
  // One read for each of the two calls: the records are fetched anew, not kept from the first.
  EXPECT_EQ(reads, 2);
  {
    // A source that yields nullopt gives address 0 and an empty list.
    printer::ScopedInterfaceRecordSource failing([] { return std::optional<std::vector<InterfaceRecord>>(); });
    EXPECT_EQ(printer::DAZera::wifiBroadcastAddress(), 0U);
    EXPECT_TRUE(printer::localIPv4Addresses().empty());
  }
  // The inner source has gone out of scope, so the outer one answers again.
  EXPECT_EQ(dotted(printer::DAZera::wifiBroadcastAddress()), "127.255.255.255");
}

}  // namespace
