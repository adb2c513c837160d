// Reads that wait only a short while: nothing in time keeps the connection,
// a status block that has begun is read whole, a byte that begins no block
// ends the connection, and every block passed over updates the last status.

#include "lan_test_support.h"
#include "printer/ioport/tcp_port.h"

namespace lan_test {
namespace {

TEST(ReadPortWithin, NothingInTimeGivesNoBytesAndKeepsTheConnection) {
  for (const auto& options : {vuva(address(40, 1)), portable(address(40, 2))}) {
    Printer p(options);
    ASSERT_TRUE(p.started);
    Handle h = open(p, options.printer == tools::EmulatedPrinter::Portable ? "portable" : "");
    ASSERT_TRUE(h);
    std::uint8_t buffer[16];
    for (int i = 0; i < 3; ++i) {
      std::uint32_t count = 99;
      EXPECT_EQ(printer::ReadPortWithin(h.get(), buffer, sizeof buffer, &count, i == 0 ? 0 : 30), 1);
      EXPECT_EQ(count, 0U);
    }
    const std::uint8_t text[] = {'A', 'B'};
    std::uint32_t written = 0;
    EXPECT_EQ(printer::WritePort(h.get(), text, sizeof text, &written), 1);
    EXPECT_EQ(p.emulator.acceptedConnections(), 1U);
  }
}

TEST(ReadPortWithin, ReadsTheDataOfABlockThatTricklesIn) {
  Printer p(vuva(address(40, 3)));
  ASSERT_TRUE(p.started);
  Handle h = open(p);
  ASSERT_TRUE(h);
  p.emulator.setSplitReplies(true);
  p.emulator.sendRaw(blockWithData({0x11, 0x22, 0x33}));
  std::uint8_t buffer[8] = {};
  std::uint32_t count = 0;
  ASSERT_EQ(printer::ReadPortWithin(h.get(), buffer, sizeof buffer, &count, 1000), 1);
  EXPECT_EQ(Bytes(buffer, buffer + count), (Bytes{0x11, 0x22, 0x33}));
  EXPECT_EQ(p.emulator.acceptedConnections(), 1U);
}

TEST(ReadPortWithin, AByteThatBeginsNoBlockEndsTheReadAndTheConnection) {
  Printer p(vuva(address(40, 4)));
  ASSERT_TRUE(p.started);
  Handle h = open(p);
  ASSERT_TRUE(h);
  p.emulator.sendRaw({0x1B, 0x1D, 0x42, 0x31, 0x02});
  std::uint8_t buffer[8];
  std::uint32_t count = 0;
  EXPECT_EQ(printer::ReadPortWithin(h.get(), buffer, sizeof buffer, &count, 1000), 0);
  EXPECT_EQ(printer::tcpContext(h.get())->socket, -1);
  // The next operation connects again.
  const std::uint8_t text[] = {'A'};
  EXPECT_EQ(printer::WritePort(h.get(), text, sizeof text, &count), 1);
  EXPECT_EQ(p.emulator.acceptedConnections(), 2U);
}

TEST(FramedRead, BlocksPassedOverUpdateTheLastStatus) {
  // Both framed reads: the one that waits the I/O time-out and the one that
  // waits a little.
  for (const bool within : {false, true}) {
    Printer p(vuva(address(40, within ? 6 : 5)));
    ASSERT_TRUE(p.started);
    Handle h = open(p);
    ASSERT_TRUE(h);
    ASSERT_EQ(printer::tcpContext(h.get())->lastStatus.coverOpen, 0U);
    // A status block telling of the open cover, then a block with data
    // that tells of it too.
    p.emulator.setCoverOpen(true);
    Bytes withData = blockWithData({0x44});
    withData[2] = 0x28;
    p.emulator.sendRaw(withData);
    std::uint8_t buffer[4];
    std::uint32_t count = 0;
    const int read = within ? printer::ReadPortWithin(h.get(), buffer, sizeof buffer, &count, 1000)
                            : printer::ReadPort(h.get(), buffer, sizeof buffer, &count);
    ASSERT_EQ(read, 1);
    ASSERT_EQ(count, 1U);
    EXPECT_EQ(buffer[0], 0x44);
    EXPECT_EQ(printer::tcpContext(h.get())->lastStatus.coverOpen, 1U);
    EXPECT_EQ(printer::tcpContext(h.get())->lastStatus.offline, 1U);
  }
}

}  // namespace
}  // namespace lan_test
