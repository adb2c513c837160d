// The negotiated LAN port against the emulated negotiated printer: the
// announcement and its answers, the status by UDP, writes and reads, and
// reconnecting through a new announcement.

#include <unistd.h>

#include <algorithm>

#include "platform/random.h"
#include "printer/ioport/lan_socket.h"
#include "printer/ioport/wifi/wifi_protocol.h"
#include "tests/printer/ioport/lan_test_support.h"
#include "tests/printer/ioport/wifi/wifi_test_support.h"

namespace {

using namespace wifi_test;
using printer::VuvaPrinterStatus_2;
using printer::WiFiPort;
using tools::NegotiationFault;

TEST(WiFiNegotiation, ConnectsFromTheAnnouncedPort) {
  auto connection = connected(negotiated(address(1, 1)));
  ASSERT_TRUE(connection);
  auto& [p, port] = *connection;
  EXPECT_TRUE(port->printConnectionOpen());
  EXPECT_EQ(port->ipAddress(), address(1, 1));
  // The printer takes only announced pairs: the connection it took came
  // from the port the one request announced.
  EXPECT_EQ(p.emulator.connectionRequests(), 1U);
  // The port may be open before the emulator has counted the connection, hence the wait before
  // looking at refusals.
  EXPECT_TRUE(p.emulator.waitForConnections(1, 5s));
  EXPECT_EQ(p.emulator.refusedConnections(), 0U);
}

TEST(WiFiNegotiation, ASpoiledAnswerIsIgnoredAndTheRequestRepeatedAfterARandomPause) {
  // A case is either a fault in the printer's own answer or an extra answer sent from elsewhere.
  struct Case {
    const char* what;
    NegotiationFault fault;
    bool forged = false;
  };
  // Each case breaks one condition: the answer must name the announced port, carry an address that
  // begins a local one, be at least 23 bytes long and come from the printer itself.
  const Case cases[] = {
      {"another port", {.port = 1}},
      {"an address that is no local one's beginning", {.address = "10.9.9.9"}},
      {"22 bytes", {.length = 22}},
      {"forged, from a second address", {}, true},
  };
  int host = 1;
  for (const auto& c : cases) {
    PausedClock paused;
    // A fixed seed for each case makes its random pause the same on every run.
    platform::seedRandom(static_cast<std::uint64_t>(host));
    Printer p(negotiated(address(2, host), paused.clock));
    ASSERT_TRUE(p.started) << c.what;
    if (c.forged) {
      // The forger needs an address of its own, host + 1, which is why host moves on by two after
      // each case.
      ASSERT_TRUE(p.emulator.setForgedAnswers(address(2, host + 1), 1)) << c.what;
    } else {
      // The count of 1 limits the fault to the first answer, so the second request succeeds.
      p.emulator.model().setNegotiationFault(c.fault, 1);
    }
    auto port = open(address(2, host));
    ASSERT_TRUE(port) << c.what;
    const auto times = p.emulator.negotiationTimes();
    // Exactly two requests: the spoiled one and its repeat.
    ASSERT_EQ(times.size(), 2U) << c.what;
    // The pause before the second request: 300 ms and a random number of
    // milliseconds below 300.
    EXPECT_GE(millisBetween(times[0], times[1]), 300.0) << c.what;
    EXPECT_LT(millisBetween(times[0], times[1]), 600.0) << c.what;
    if (c.forged) {
      EXPECT_EQ(p.emulator.forgedAnswers(), 1U);
    }
    host += 2;
  }
}

TEST(WiFiNegotiation, TheRandomPausesVary) {
  PausedClock paused;
  Printer p(negotiated(address(3, 1), paused.clock));
  ASSERT_TRUE(p.started);
  // Six spoiled answers lead to seven requests, with six pauses between them to compare.
  p.emulator.model().setNegotiationFault({.port = 1}, 6);
  // Six pauses below 600 ms add up to less than 3600 ms, well within the 10000 ms allowed.
  ASSERT_TRUE(open(address(3, 1), 10000));
  const auto times = p.emulator.negotiationTimes();
  ASSERT_EQ(times.size(), 7U);
  std::vector<double> pauses;
  for (std::size_t i = 1; i < times.size(); ++i) pauses.push_back(millisBetween(times[i - 1], times[i]));
  for (double pause : pauses) {
    EXPECT_GE(pause, 300.0);
    EXPECT_LT(pause, 600.0);
  }
  // It is enough that two pauses differ. A constant pause would pass the range checks above but
  // fail here.
  EXPECT_GT(*std::max_element(pauses.begin(), pauses.end()), *std::min_element(pauses.begin(), pauses.end()));
}

TEST(WiFiNegotiation, NoAnswerGivesNothingAfterTheTimeOut) {
  PausedClock paused;
  Printer p(negotiated(address(4, 1), paused.clock));
  ASSERT_TRUE(p.started);
  p.emulator.model().setNegotiationFault({.silent = true});
  // Counted once the emulator is running, so its own sockets are included and only one leaked by
  // the port would change the number.
  const int sockets = lan_test::socketCount();
  const auto start = paused.clock->now();
  EXPECT_EQ(open(address(4, 1), 2000), nullptr);
  // Given up once more than 2 whole seconds had passed, after asking again
  // and again; nothing is left open.
  EXPECT_GE(millisBetween(start, paused.clock->now()), 2000.0);
  EXPECT_GE(p.emulator.connectionRequests(), 4U);
  EXPECT_EQ(p.emulator.acceptedConnections(), 0U);
  EXPECT_EQ(lan_test::socketCount(), sockets);
}

TEST(WiFiNegotiation, AnUnusableAddressGivesNothing) {
  // An empty text, a host name, an address of three numbers and a number above 255 are all
  // refused: only a full dotted IPv4 address will do.
  for (const char* a : {"", "printer.local", "127.19.5", "256.1.1.1"}) {
    EXPECT_EQ(open(a), nullptr) << a;
  }
}

TEST(WiFiNegotiation, ThePrinterTurnsAwayConnectionsItWasNotToldOf) {
  Printer p(negotiated(address(5, 1)));
  ASSERT_TRUE(p.started);
  const auto at = printer::parseIPv4Address(address(5, 1).c_str(), 9100);
  ASSERT_TRUE(at);
  // A plain TCP connection without any announcement. It still succeeds, because the system
  // completes the handshake before the emulator decides to turn it away.
  const int fd = printer::connectWithin(*at, 5000);
  ASSERT_GE(fd, 0);
  // Closed at once: the end of the stream, with nothing sent.
  std::uint8_t byte = 0;
  EXPECT_EQ(printer::receiveUntil(fd, &byte, 1, printer::deadlineAfter(5000)), 0);
  ::close(fd);
  EXPECT_EQ(p.emulator.refusedConnections(), 1U);
  // Refused connections are counted apart from accepted ones, so other tests can rely on either
  // number alone.
  EXPECT_EQ(p.emulator.acceptedConnections(), 0U);
}

// --- Status ---------------------------------------------------------------------

TEST(WiFiStatus, TheAnswerLengthDecidesWhatCounts) {
  struct Case {
    NegotiationFault fault;
    std::uint32_t rawLength;  // 0: no answer counts
  };
  // The status is what follows the first 14 bytes: an answer of 35 bytes gives 21 and one of 77
  // gives 63, the longest accepted. An answer of 22 bytes would leave 8 and one of 78 would leave
  // 64, and both are ignored until the time-out.
  const Case cases[] = {
      {{}, 9},
      {{.length = 35}, 21},
      {{.length = 14 + 63}, 63},
      {{.length = 22}, 0},
      {{.length = 14 + 64}, 0},
      {{.silent = true}, 0},
  };
  int host = 1;
  for (const auto& c : cases) {
    PausedClock paused;
    auto connection = connected(negotiated(address(6, host++)));
    ASSERT_TRUE(connection);
    auto& [p, port] = *connection;
    // Set only after connecting, since a fault such as the 22-byte length would spoil the
    // connection answer too.
    p.emulator.model().setNegotiationFault(c.fault);
    VuvaPrinterStatus_2 status{};
    const std::string reason = raised([&] { port->getParsedStatus(&status, 2); });
    if (c.rawLength == 0) {
      EXPECT_EQ(reason, "Couldn't get status via UDP in getParsedStatus because of timeout.") << c.rawLength;
    } else {
      EXPECT_EQ(reason, "") << c.rawLength;
      EXPECT_EQ(status.rawLength, c.rawLength);
      EXPECT_EQ(status.raw[0], 0x23);  // the printer's 9-byte block, padded
    }
  }
}

TEST(WiFiStatus, DecodedIntoTheCallersLevel) {
  auto connection = connected(negotiated(address(7, 1)));
  ASSERT_TRUE(connection);
  auto& [p, port] = *connection;
  // An open cover also takes the printer offline, so both fields are expected below.
  p.emulator.setCoverOpen(true);
  VuvaPrinterStatus_2 full{};
  port->getParsedStatus(&full, 2);
  EXPECT_EQ(full.coverOpen, 1U);
  EXPECT_EQ(full.offline, 1U);
  // The level passed must match the type of the record: 2 goes with VuvaPrinterStatus_2 and 0 with
  // this one.
  printer::VuvaPrinterStatusLevel0 oldest{};
  port->getParsedStatus(&oldest, 0);
  EXPECT_EQ(oldest.coverOpen, 1U);
  EXPECT_EQ(oldest.rawLength, 9U);
  EXPECT_EQ(oldest.raw[2], 0x28);  // cover open, offline
  // No record at all is no fault.
  EXPECT_EQ(raised([&] { port->getParsedStatus(nullptr, 2); }), "");
}

TEST(WiFiStatus, OnlineIsNoWhenOfflineOrFailedAndNeverRaises) {
  PausedClock paused;
  auto connection = connected(negotiated(address(8, 1)));
  ASSERT_TRUE(connection);
  auto& [p, port] = *connection;
  EXPECT_TRUE(port->getOnlineStatus());
  p.emulator.setOffline(true);
  EXPECT_FALSE(port->getOnlineStatus());
  p.emulator.setOffline(false);
  EXPECT_TRUE(port->getOnlineStatus());
  p.emulator.model().setNegotiationFault({.silent = true});
  // Starts as true, so that the final check proves the call returned false.
  bool online = true;
  EXPECT_NO_THROW(online = port->getOnlineStatus());
  EXPECT_FALSE(online);
}

// --- Writes and reads -------------------------------------------------------------

TEST(WiFiWrites, OneSendOfAtMost1024Bytes) {
  auto connection = connected(negotiated(address(9, 1)));
  ASSERT_TRUE(connection);
  auto& [p, port] = *connection;
  Bytes data(3000);
  // Repeating letters make a wrong offset visible: byte 1023 is 'j' and byte 2500 is 'e', while a
  // plain continuation would give 'k'.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>('a' + i % 26);
  // The caller asks for 3000 bytes and must look at the result, because the rest is neither sent
  // nor queued.
  EXPECT_EQ(port->writePort(data.data(), data.size(), 0, 3000), 1024U);
  EXPECT_EQ(port->writePort(data.data(), data.size(), 2500, 500), 500U);
  // 1024 bytes from the first call and 500 from the second.
  ASSERT_TRUE(p.emulator.waitForBytes(1524, 5s));
  Bytes expected(data.begin(), data.begin() + 1024);
  expected.insert(expected.end(), data.begin() + 2500, data.end());
  EXPECT_EQ(p.emulator.connectionBytes().at(0), expected);
  // Outside the buffer: refused before anything is sent.
  EXPECT_EQ(raised([&] { port->writePort(data.data(), data.size(), 2999, 2); }), "Failed to write data in writePort.");
  // Offset 2999 plus 2 bytes would end at 3001, past the 3000 there are, and not even the one byte
  // that fits was sent.
  EXPECT_EQ(p.emulator.receivedBytes(), 1524U);
}

TEST(WiFiReads, AReceiveTimeOutClosesAndTheNextUseAnnouncesAgain) {
  auto connection = connected(negotiated(address(10, 1)));
  ASSERT_TRUE(connection);
  auto& [p, port] = *connection;
  std::uint8_t buffer[16];
  // Here a time-out raises and closes the connection, unlike readPortWithin, which returns 0 and
  // keeps it.
  EXPECT_EQ(raised([&] { port->readPort(buffer, sizeof buffer, 0, sizeof buffer); }),
            "Failed to receive data in readPort.");
  EXPECT_FALSE(port->printConnectionOpen());
  // Lets the emulator finish with the first connection before the next one is made.
  ASSERT_TRUE(p.emulator.waitUntilIdle(5s));
  // A full negotiation: a new announcement, a new connection.
  const std::uint8_t hello[] = {'h', 'i'};
  // The write reconnects by itself, and the caller sees only the usual count.
  EXPECT_EQ(port->writePort(hello, 2, 0, 2), 2U);
  EXPECT_EQ(p.emulator.connectionRequests(), 2U);
  EXPECT_TRUE(p.emulator.waitForBytes(2, 5s));
  EXPECT_EQ(p.emulator.acceptedConnections(), 2U);
  // Index 1 is the second connection, which received the whole write.
  EXPECT_EQ(p.emulator.connectionBytes().at(1), Bytes(hello, hello + 2));
}

TEST(WiFiReads, WhatThePrinterSendsAndItsClose) {
  auto connection = connected(negotiated(address(11, 1)));
  ASSERT_TRUE(connection);
  auto& [p, port] = *connection;
  ASSERT_TRUE(p.emulator.waitForConnections(1, 5s));
  p.emulator.sendRaw({1, 2, 3, 4, 5});
  std::uint8_t buffer[8] = {};
  // A read may return only part of what was sent, so the running total serves both as the offset
  // and to work out what is left.
  std::uint32_t got = 0;
  while (got < 5) got += port->readPort(buffer, sizeof buffer, got, 5 - got);
  EXPECT_EQ(Bytes(buffer, buffer + 5), (Bytes{1, 2, 3, 4, 5}));
  // The printer drops the connection: a read gives 0, and a write then fails
  // with its own reason and closes the port's side.
  p.emulator.setCloseAfterBytes(0);
  const std::uint8_t x = 'x';
  // The emulator acts on its close limit when bytes arrive, so one byte is written to trigger it.
  port->writePort(&x, 1, 0, 1);
  ASSERT_TRUE(p.emulator.waitUntilIdle(5s));
  // A result of 0 means the printer closed its side. Silence would have raised an exception
  // instead.
  EXPECT_EQ(port->readPort(buffer, sizeof buffer, 0, sizeof buffer), 0U);
  std::string reason;
  // The first writes after the close can still succeed, because the system accepts the bytes
  // before it learns that the other end is gone. The loop repeats until the error surfaces, with a
  // bound so that it cannot hang.
  for (int i = 0; i < 1000 && reason.empty(); ++i) reason = raised([&] { port->writePort(&x, 1, 0, 1); });
  EXPECT_EQ(reason, "Failed to write data in writePort.");
  EXPECT_FALSE(port->printConnectionOpen());
}

TEST(WiFiReads, AShortWaitKeepsTheConnectionAndReadsABegunStatusBlockWhole) {
  auto connection = connected(negotiated(address(13, 1)));
  ASSERT_TRUE(connection);
  auto& [p, port] = *connection;
  ASSERT_TRUE(p.emulator.waitForConnections(1, 5s));
  std::uint8_t buffer[64] = {};
  // Nothing arrives within 50 ms, which is an ordinary result here and not a failure.
  EXPECT_EQ(port->readPortWithin(buffer, sizeof buffer, 0, sizeof buffer, 50), 0U);
  EXPECT_TRUE(port->printConnectionOpen());
  // The printer's status block on a change, one byte at a time.
  p.emulator.setSplitReplies(true);
  p.emulator.setCoverOpen(true);
  // The nine bytes arrive singly, yet one call returns them all: once a status block has begun,
  // the read goes on until it is complete.
  ASSERT_EQ(port->readPortWithin(buffer, sizeof buffer, 0, sizeof buffer, 5000), 9U);
  EXPECT_EQ(Bytes(buffer, buffer + 9), (Bytes{0x23, 0x86, 0x28, 0, 0, 0, 0, 0, 0}));
  // No room for all of it: what fits.
  p.emulator.setCoverOpen(false);
  // Offset 60 in a 64-byte buffer leaves room for 4 of the block's 9 bytes.
  ASSERT_EQ(port->readPortWithin(buffer, sizeof buffer, 60, 4, 5000), 4U);
  EXPECT_EQ(Bytes(buffer + 60, buffer + 62), (Bytes{0x23, 0x86}));
  // Still the first announcement: none of these short reads made the port reconnect.
  EXPECT_EQ(p.emulator.connectionRequests(), 1U);
  // Outside the buffer.
  EXPECT_EQ(raised([&] { port->readPortWithin(buffer, sizeof buffer, 60, 5, 0); }),
            "Failed to receive data in readPort.");
}

TEST(WiFiReads, AReconnectThatFailsNamesTheOperation) {
  struct Case {
    const char* reason;
    std::function<void(WiFiPort&)> run;
  };
  // The reason names the operation the caller used, not the reconnect inside it. getParsedStatus
  // belongs here too: its status travels by UDP, but it first needs the print connection.
  const Case cases[] = {
      {"Failed to connect to device in writePort.",
       [](WiFiPort& port) {
         const std::uint8_t b = 0;
         port.writePort(&b, 1, 0, 1);
       }},
      {"Failed to connect to device in readPort.",
       [](WiFiPort& port) {
         std::uint8_t b = 0;
         port.readPort(&b, 1, 0, 1);
       }},
      {"Failed to connect to device in getParsedStatus.",
       [](WiFiPort& port) {
         VuvaPrinterStatus_2 s{};
         port.getParsedStatus(&s, 2);
       }},
  };
  int host = 1;
  for (const auto& c : cases) {
    PausedClock paused;
    auto connection = connected(negotiated(address(12, host++)), 1000);
    ASSERT_TRUE(connection);
    auto& [p, port] = *connection;
    // With its connection closed, the port has to announce itself again on the next use.
    port->gracefulClose();
    // Silence makes that new announcement run into the 1000 ms time-out. It is set after the first
    // connection, which needed an answer.
    p.emulator.model().setNegotiationFault({.silent = true});
    EXPECT_EQ(raised([&] { c.run(*port); }), c.reason);
  }
}

}  // namespace
