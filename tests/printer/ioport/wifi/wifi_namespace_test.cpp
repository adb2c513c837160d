// The negotiated port's check of the address its printer saw, against the
// machine's real interface list: inside network namespaces the test makes
// itself (the binary runs itself again under `unshare --user
// --map-root-user --net` with addresses set up by `ip`), so that nothing is
// ever sent on the machine's own interfaces.

#include <algorithm>
#include <cstdlib>
#include <string>

#include "printer/ioport/search/broadcast_address.h"
#include "tests/printer/ioport/wifi/wifi_test_support.h"
#include "tests/support/own_namespace.h"

namespace {

using namespace wifi_test;

constexpr const char* kReportedVariable = "POS_WIFI_REPORTED";
constexpr const char* kAcceptedVariable = "POS_WIFI_ACCEPTED";
// The printer's address in the namespace; the port's own is 10.0.0.15.
constexpr const char* kPrinterAddress = "10.0.0.2";

TEST(WiFiNamespace, TheAddressSeenNeedOnlyBeginALocalOne) {
  if (const auto refused = tests::namespacesRefused()) GTEST_SKIP() << *refused;
  struct Case {
    const char* reported;
    bool accepted;
  };
  const Case cases[] = {
      {"10.0.0.15", true},
      // The beginning of 10.0.0.15.
      {"10.0.0.1", true},
      {"10.0.0.3", false},
      {"10.0.0.150", false},
  };
  const std::string self = tests::selfPath();
  ASSERT_FALSE(self.empty());
  for (const auto& c : cases) {
    const std::string command =
        std::string("unshare --user --map-root-user --net sh -c '") +
        "ip link set lo up && ip addr add 10.0.0.15/24 dev lo && ip addr add " + kPrinterAddress +
        "/32 dev lo && " + kReportedVariable + "=" + c.reported + " " + kAcceptedVariable + "=" +
        (c.accepted ? "1" : "0") + " exec " + self +
        " --gtest_also_run_disabled_tests --gtest_filter=WiFiNamespaceInside.DISABLED_AddressSeen'";
    EXPECT_EQ(tests::runShell(command), 0) << c.reported;
  }
}

// Runs only inside the namespaces above.
TEST(WiFiNamespaceInside, DISABLED_AddressSeen) {
  const char* reported = std::getenv(kReportedVariable);
  const char* accepted = std::getenv(kAcceptedVariable);
  ASSERT_NE(reported, nullptr) << "run by WiFiNamespace.TheAddressSeenNeedOnlyBeginALocalOne";
  ASSERT_NE(accepted, nullptr);
  const auto locals = printer::localIPv4Addresses();
  ASSERT_NE(std::find(locals.begin(), locals.end(), "10.0.0.15"), locals.end());

  PausedClock paused;
  Printer p(negotiated(kPrinterAddress, paused.clock));
  ASSERT_TRUE(p.started) << p.emulator.startError();
  p.emulator.model().setNegotiationFault({.address = std::string(reported)});
  auto port = open(kPrinterAddress, 1000);
  if (std::string(accepted) == "1") {
    ASSERT_TRUE(port);
    EXPECT_EQ(p.emulator.connectionRequests(), 1U);
    const std::uint8_t b = 'x';
    EXPECT_EQ(port->writePort(&b, 1, 0, 1), 1U);
    EXPECT_TRUE(p.emulator.waitForBytes(1, 5s));
  } else {
    EXPECT_EQ(port, nullptr);
    EXPECT_GE(p.emulator.connectionRequests(), 2U);
    EXPECT_EQ(p.emulator.acceptedConnections(), 0U);
  }
}

}  // namespace
