// The printer model's negotiated printer on its own: its UDP answers, the
// pairs it takes connections from, its print end counter and raw replies.

#include <gtest/gtest.h>

#include "tests/support/hex.h"
#include "tests/tools/emulator/model_bench.h"

namespace {

using namespace std::chrono_literals;
using model_test::Bench;
using tests::hex;
using tools::EmulatorBytes;
using tools::NegotiationFault;

// No latency is set here, so the tests get the model's own for this printer. The firmware text and
// both switch bytes come back in the raw replies of the last test.
tools::PrinterSettings negotiated() {
  tools::PrinterSettings s;
  s.printer = tools::EmulatedPrinter::Negotiated;
  s.firmware = "FW Ver1";
  s.dipSwitch1 = 0xC1;
  s.dipSwitch2 = 0x02;
  return s;
}

// The port is the pair CB 20, high byte first: 0xCB * 256 + 0x20 = 51968 + 32 = 52000. The 31
// before it sets this request apart from the status request below, which has 30 and no port.
const EmulatorBytes kConnect = hex("00 00 30 00 23 8C 00 05 31 CB 20 00 0A");  // announces port 52000
const EmulatorBytes kStatus = hex("00 00 30 00 23 8C 00 05 30 00 00 00 00");

// The sender is passed as text because the answer carries it and the announced pair is kept under
// it.
std::optional<EmulatorBytes> ask(Bench& b, const EmulatorBytes& datagram, const char* sender = "10.1.2.3") {
  return b.model.answerNegotiation(datagram.data(), datagram.size(), sender);
}

TEST(NegotiatedPrinter, AnswersBothRequestsWithWhatItSawAndItsStatus) {
  Bench b(negotiated());
  EXPECT_EQ(ask(b, kConnect), hex("00 00 30 00 23 8C 00 05; 0A 01 02 03; CB 20; 23 86 00 00 00 00 00 00 00"));
  EXPECT_EQ(ask(b, kStatus), hex("00 00 30 00 23 8C 00 05; 0A 01 02 03; 00 00; 23 86 00 00 00 00 00 00 00"));
  b.model.setOffline(true);
  EXPECT_EQ(ask(b, kStatus, "127.0.0.1"), hex("00 00 30 00 23 8C 00 05; 7F 00 00 01; 00 00; 23 86 08 00 00 00 00 00 00"));
  // Anything else is not answered.
  for (const char* other : {"00 00 30 00 23 8C 00 05 32 00 00 00 00", "00 00 30 00 23 8C 00 05 31 CB 20 00",
                            "01 00 30 00 23 8C 00 05 31 CB 20 00 0A"}) {
    EXPECT_EQ(ask(b, hex(other)), std::nullopt) << other;
  }
  // Only kConnect counts as a connection request. The times cover the three answered datagrams and
  // none of the three ignored ones.
  EXPECT_EQ(b.model.connectionRequests(), 1U);
  EXPECT_EQ(b.model.negotiationTimes().size(), 3U);

  // Another printer class does not hear it.
  Bench vuva(model_test::of(tools::EmulatedPrinter::Vuva));
  EXPECT_EQ(ask(vuva, kConnect), std::nullopt);
}

TEST(NegotiatedPrinter, TakesAConnectionOnlyFromAnAnnouncedPairAndOnce) {
  Bench b(negotiated());
  // Nothing is announced yet, so this is the first of the four refusals counted at the end. The
  // others are a wrong address, a wrong port and a pair already used.
  EXPECT_FALSE(b.model.takeAnnouncedPair("10.1.2.3", 52000));
  ask(b, kConnect);
  EXPECT_FALSE(b.model.takeAnnouncedPair("10.1.2.4", 52000));
  EXPECT_FALSE(b.model.takeAnnouncedPair("10.1.2.3", 52001));
  EXPECT_TRUE(b.model.takeAnnouncedPair("10.1.2.3", 52000));
  EXPECT_FALSE(b.model.takeAnnouncedPair("10.1.2.3", 52000));
  EXPECT_EQ(b.model.refusedConnections(), 4U);
}

TEST(NegotiatedPrinter, SpoilsAsManyAnswersAsItIsTold) {
  struct Case {
    NegotiationFault fault;
    std::optional<EmulatorBytes> spoiled;
  };
  const EmulatorBytes normal = hex("00 00 30 00 23 8C 00 05; 0A 01 02 03; CB 20; 23 86 00 00 00 00 00 00 00");
  // The lengths are set against the normal 23 bytes: 22 cuts the last one off, 25 adds two zeros.
  const Case cases[] = {
      {{.silent = true}, std::nullopt},
      {{.port = 1}, hex("00 00 30 00 23 8C 00 05; 0A 01 02 03; 00 01; 23 86 00 00 00 00 00 00 00")},
      {{.address = "10.0.0.1"}, hex("00 00 30 00 23 8C 00 05; 0A 00 00 01; CB 20; 23 86 00 00 00 00 00 00 00")},
      {{.length = 22}, hex("00 00 30 00 23 8C 00 05; 0A 01 02 03; CB 20; 23 86 00 00 00 00 00 00")},
      {{.length = 25}, hex("00 00 30 00 23 8C 00 05; 0A 01 02 03; CB 20; 23 86 00 00 00 00 00 00 00; 00 00")},
  };
  for (const auto& c : cases) {
    Bench b(negotiated());
    // Spoils two answers; the third must be normal again.
    b.model.setNegotiationFault(c.fault, 2);
    EXPECT_EQ(ask(b, kConnect), c.spoiled);
    EXPECT_EQ(ask(b, kConnect), c.spoiled);
    EXPECT_EQ(ask(b, kConnect), normal);
    // A silent printer takes no connection for what it did not answer.
    EXPECT_EQ(b.model.takeAnnouncedPair("10.1.2.3", 52000), true);
    // The connect request was sent three times. A silent printer counts only the third, so its one
    // pair is used up by now. With any other fault the spoiled answers announced the pair too, and
    // a second connection is taken.
    EXPECT_EQ(b.model.takeAnnouncedPair("10.1.2.3", 52000), c.spoiled.has_value());
  }
}

TEST(NegotiatedPrinter, CountsAnArmedJobInPrintOrderAfterTheClearThatFollows) {
  Bench b(negotiated());
  // The latency that the settings left open has been filled in for this printer; the 19ms and 1ms
  // steps below depend on it.
  EXPECT_EQ(*b.model.settings().printLatency, 20ms);
  const auto link = b.connect();
  EXPECT_TRUE(b.take().empty());  // no greeting
  const EmulatorBytes query = hex("1B 1D 03 00 00 00");
  // The 02 request sets the counter to 0, so each job that begins this way counts from there.
  const EmulatorBytes begin = hex("1B 1D 03 04 00 00; 1B 1D 03 02 00 00; 1B 1D 03 03 00 00");
  // The 04 request follows straight after the end request 01 and must not cancel the count that is
  // still waiting for the print to finish.
  const EmulatorBytes end = hex("1B 1D 03 01 00 00; 1B 1D 03 04 00 00");
  b.feed(link, begin);
  b.feed(link, hex("68 69"));  // "hi"
  b.feed(link, end);
  b.feed(link, query);
  // The query is answered at once, though the job is still printing: its six bytes come back with
  // the counter in two more, still 00 00.
  EXPECT_EQ(b.take(), std::vector<EmulatorBytes>{hex("1B 1D 03 00 00 00 00 00")});
  // 19ms is just short of the latency and 1ms more reaches it, so the counter moves at exactly
  // 20ms.
  b.pass(19ms);
  b.feed(link, query);
  EXPECT_EQ(b.take(), std::vector<EmulatorBytes>{hex("1B 1D 03 00 00 00 00 00")});
  b.pass(1ms);
  b.feed(link, query);
  EXPECT_EQ(b.take(), std::vector<EmulatorBytes>{hex("1B 1D 03 00 00 00 01 00")});
  // Only "hi" reached the paper; the counter requests are not printed.
  EXPECT_EQ(b.model.printedBytes(), 2U);
  // One job, the counter requests after its end its own.
  auto jobs = b.model.jobs();
  ASSERT_EQ(jobs.size(), 1U);
  EXPECT_EQ(jobs[0].printedBytes, 2U);
  EXPECT_EQ(jobs[0].statusRequests, 3U);

  // An empty job takes the latency too.
  b.feed(link, begin);
  b.feed(link, end);
  b.feed(link, query);
  b.pass(20ms);
  b.feed(link, query);
  // The begin request took the counter from 1 back to 0, so the 1 after the latency is this job's
  // own.
  EXPECT_EQ(b.take(), (std::vector<EmulatorBytes>{hex("1B 1D 03 00 00 00 00 00"), hex("1B 1D 03 00 00 00 01 00")}));
  EXPECT_EQ(b.model.jobs().size(), 2U);
  // Counting disarms: a second request at end counts nothing. Start sets the
  // counter back to 0.
  b.feed(link, hex("1B 1D 03 01 00 00"));
  // Waits the full latency, so that a wrongly counted request would show as 2.
  b.pass(20ms);
  b.feed(link, query);
  b.feed(link, hex("1B 1D 03 02 00 00"));
  b.feed(link, query);
  EXPECT_EQ(b.take(), (std::vector<EmulatorBytes>{hex("1B 1D 03 00 00 00 01 00"), hex("1B 1D 03 00 00 00 00 00")}));
}

TEST(NegotiatedPrinter, RepliesRawAfterItsJunkAndSendsItsStatusOnAChange) {
  Bench b(negotiated());
  const auto link = b.connect();
  b.model.setReplyJunk(hex("55 66"));
  b.feed(link, hex("1B 23 2A 0A 00"));
  // The two NULs before the request are passed over, and the request behind them is still
  // recognised.
  b.feed(link, hex("00 00 1B 23 2C 31 0A 00"));
  b.feed(link, hex("1B 23 2C 32 0A 00"));
  // Each answer carries the junk in front and no status block around it. 46 57 20 56 65 72 31 is
  // "FW Ver1"; C1 and 02 are the two switch bytes.
  EXPECT_EQ(b.take(), (std::vector<EmulatorBytes>{hex("55 66 1B 23 2A 2C 46 57 20 56 65 72 31 0A 00"),
                                                  hex("55 66 1B 23 2C 31 C1 0A 00"), hex("55 66 1B 23 2C 32 02 0A 00")}));
  b.model.setCoverOpen(true);
  // Sent with no request. An open cover gives 28, which is 20 on top of the 08 that offline alone
  // gives.
  EXPECT_EQ(b.take(), std::vector<EmulatorBytes>{hex("55 66 23 86 28 00 00 00 00 00 00")});
  // NULs are no status probe here.
  b.feed(link, hex("00 00 00"));
  EXPECT_TRUE(b.take().empty());
  EXPECT_EQ(b.model.statusRequests(), 0U);
}

}  // namespace
