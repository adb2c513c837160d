// The broadcast address from the machine's real interface list, inside
// network namespaces the test makes itself: the binary runs itself again
// under `unshare --user --map-root-user --net` with interfaces set up by
// `ip`, so that nothing is ever sent on the machine's own interfaces. On en0
// a search runs for real and finds a printer on that interface.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/log.h"
#include "printer/ioport/facade/da_zera.h"
#include "tests/support/own_namespace.h"
#include "tools/emulator/printer_emulator.h"

namespace {

constexpr const char* kExpectedVariable = "POS_NAMESPACE_BROADCAST";
constexpr const char* kPrinterVariable = "POS_NAMESPACE_PRINTER";

std::string dotted(std::uint32_t networkOrder) {
  in_addr a{};
  a.s_addr = networkOrder;
  return ::inet_ntoa(a);
}

// A veth pair with `name` on our side holding `address`, both ends up.
std::string veth(const std::string& name, const std::string& address, int index) {
  const std::string peer = "peer" + std::to_string(index);
  return "ip link add " + name + " type veth peer name " + peer + " && ip addr add " + address + " dev " + name +
         " && ip link set " + peer + " up && ip link set " + name + " up && ";
}

TEST(BroadcastNamespace, RealInterfaceList) {
  if (const auto refused = tests::namespacesRefused()) GTEST_SKIP() << *refused;
  struct Case {
    const char* what;
    std::string setup;
    const char* broadcast;
    const char* printerAt = "";  // a printer that answers the search, and the search run
  };
  const Case cases[] = {
      {"loopback only", "", "0.0.0.0"},
      {"en0", veth("en0", "10.18.1.2/24", 0), "10.18.1.255", "10.18.1.2"},
      {"eth0", veth("eth0", "10.18.2.2/24", 0), "10.18.2.255"},
      {"wlan0", veth("wlan0", "10.18.3.2/16", 0), "10.18.255.255"},
      {"en0 before eth0", veth("eth0", "10.18.2.2/24", 0) + veth("en0", "10.18.1.2/24", 1), "10.18.1.255"},
      // The peer is down: en0 has no carrier, so it is not running.
      {"en0 without carrier",
       "ip link add en0 type veth peer name peer0 && ip addr add 10.18.1.2/24 dev en0 && ip link set en0 up && ",
       "0.0.0.0"},
  };
  const std::string self = tests::selfPath();
  ASSERT_FALSE(self.empty());
  for (const auto& c : cases) {
    const std::string command = std::string("unshare --user --map-root-user --net sh -c '") +
                                "ip link set lo up && " + c.setup + kExpectedVariable + "=" + c.broadcast + " " +
                                kPrinterVariable + "=" + c.printerAt + " exec " +
                                self +
                                " --gtest_also_run_disabled_tests"
                                " --gtest_filter=BroadcastNamespaceInside.DISABLED_RealInterfaceList'";
    EXPECT_EQ(tests::runShell(command), 0) << c.what;
  }
}

// Runs only inside the namespaces above.
TEST(BroadcastNamespaceInside, DISABLED_RealInterfaceList) {
  const char* expected = std::getenv(kExpectedVariable);
  ASSERT_NE(expected, nullptr) << "run by BroadcastNamespace.RealInterfaceList";
  EXPECT_EQ(dotted(printer::DAZera::wifiBroadcastAddress()), expected);
  if (std::string(expected) == "0.0.0.0") {
    platform::ScopedLogCapture log;
    EXPECT_EQ(printer::DAZera::searchPrinter(std::string("TCP:")), std::nullopt);
    EXPECT_TRUE(log.contains("Failed to get broadcast address"));
  }
  // The search broadcasts on the interface and hears the printer on it.
  const char* printerAt = std::getenv(kPrinterVariable);
  if (printerAt != nullptr && *printerAt != '\0') {
    tools::EmulatorOptions o;
    o.address = printerAt;
    o.searchBroadcastAddress = expected;
    tools::PrinterEmulator printer(o);
    ASSERT_TRUE(printer.start());
    const auto found = printer::DAZera::searchPrinter(std::string("TCP:"));
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1U);
    EXPECT_EQ((*found)[0].portName(), std::string("TCP:") + printerAt);
    EXPECT_EQ(printer.acceptedConnections(), 0U);
  }
}

}  // namespace
