// The LAN port API and the standard LAN transport against the emulated
// printer: opening, the model query, status, framed reads, writes, and the
// faults a printer or network can throw at them.

#include "printer/ioport/lan_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/log.h"
#include "printer/ioport/lan_socket.h"
#include "printer/ioport/tcp_port.h"
#include "tests/printer/ioport/lan_test_support.h"
#include "tests/support/hex.h"

namespace {

using namespace lan_test;
using printer::LanPortHandle;
using tests::hex;

// Exercises the LAN port functions over real sockets, mostly against an emulated printer running
// in the same process. A typical test opens a handle, puts the emulator into a state or fault,
// makes a request, and then checks the result, the decoded status and the transport's context. A
// failed exchange on the print connection leaves the context's socket at -1 and a later request
// connects again, which the accepted connections show. Leak checks take the socket count once the
// emulator runs and compare it after the emulator is idle, because its own ends are counted too.
constexpr auto kBlocks = printer::StatusPortKind::Blocks;
constexpr auto kPort9101 = printer::StatusPortKind::Port9101;

// The prefix is accepted as "TCP:" or "tcp:" but not in mixed case, and what follows must be a
// numeric IPv4 address: a host name or an empty address fails the open.
TEST(OpenPort, NamesAndSettings) {
  Printer p(vuva(address(1, 1)));
  ASSERT_TRUE(p.started);
  const std::string lower = "tcp:" + address(1, 1);
  const std::string mixed = "Tcp:" + address(1, 1);
  struct Case {
    std::string name;
    const char* settings;
    bool opens;
  };
  const Case cases[] = {
      {p.portName, "", true},
      {p.portName, nullptr, true},
      {lower, "", true},
      {p.portName, "escpos", true},
      {mixed, "", false},
      {"BT:" + address(1, 1), "", false},
      {"TCP:printer.local", "", false},
      {"TCP:", "", false},
      // A desktop printer addressed as a portable one is refused: it gives
      // no one-byte status.
      {p.portName, "portable", false},
  };
  // Taken after the emulator has started, so its listeners are part of the baseline and a
  // difference at the end is something an open left behind.
  const int sockets = socketCount();
  for (const auto& c : cases) {
    // The handle ends with the pass and closes its port, so the next case starts with a fresh
    // connection.
    Handle h(printer::OpenPort(c.name.c_str(), c.settings, 1000, 1));
    EXPECT_EQ(h != nullptr, c.opens) << c.name << " / " << (c.settings ? c.settings : "(null)");
    if (h) {
      EXPECT_EQ(h->kind, printer::LanTransportKind::Standard);
    }
  }
  EXPECT_EQ(printer::OpenPort(nullptr, "", 1000, 1), nullptr);
  EXPECT_EQ(printer::ClosePort(nullptr), 0);
  // The emulator closes its ends in its own time; comparing the counts before it is idle could
  // report a leak that is none.
  ASSERT_TRUE(p.emulator.waitUntilIdle(3s));
  EXPECT_EQ(socketCount(), sockets);
}

TEST(OpenPort, SettingsLettersSetNagleAndKeepAlive) {
  Printer p(vuva(address(1, 2)));
  ASSERT_TRUE(p.started);
  struct Case {
    const char* settings;
    std::uint32_t keepNagle;
    std::uint32_t keepAlive;
  };
  // Case-sensitive letter tests over the whole text.
  const Case cases[] = {{"", 0, 1}, {"n", 1, 1}, {"a", 0, 0}, {"escpos", 0, 1}, {"N;A", 0, 1}, {"nagle", 1, 0}};
  // A lowercase n anywhere sets keepNagle and a lowercase a clears keepAlive. "nagle" holds both
  // letters and gives 1 and 0, while "N;A" holds neither and keeps the defaults 0 and 1.
  for (const auto& c : cases) {
    Handle h = open(p, c.settings);
    ASSERT_TRUE(h) << c.settings;
    const auto* ctx = printer::tcpContext(h.get());
    EXPECT_EQ(ctx->keepNagle, c.keepNagle) << c.settings;
    EXPECT_EQ(ctx->keepAlive, c.keepAlive) << c.settings;
  }
}

TEST(OpenPort, PortNumberFromSettings) {
  // The number is found anywhere in the text as 910 followed by a digit: "19100" gives 9100 from
  // its second character, "9110" contains no 910, and "910a" has no digit after it. Without a
  // match the result is -1, as it is for null.
  const std::pair<const char*, int> cases[] = {
      {"9103", 9103}, {"x9105y", 9105}, {"9110", -1}, {"19100", 9100}, {"910", -1}, {"", -1},
      {"9109", 9109}, {"910a", -1},     {"a;9100", 9100}, {"9099", -1},
  };
  for (const auto& [settings, port] : cases) EXPECT_EQ(printer::getPortNumber(settings), port) << settings;
  EXPECT_EQ(printer::getPortNumber(nullptr), -1);
}

// The two texts the printer answers the model query with, and what the open must record from them.
struct ModelCase {
  const char* interfaceName;
  const char* modelText;
  printer::StatusPortKind statusPortKind;
  const char* firmware;  // null: none
  std::uint32_t rad143;
  std::uint32_t vezIder;
};

TEST(OpenPort, ModelQueryDecidesTheStatusPort) {
  // The interface name alone picks the status port here. The rad143 flag needs both texts: the
  // same model text gives 1 with DOR100LAN and 0 with SOME-OTHER, and one extra character at its
  // end clears the flag.
  const ModelCase cases[] = {
      {"ZEZI-ZE05/06", "RAD143 (RAD_O-001)", kBlocks, nullptr, 0, 0},
      {"DOR100LAN", "RAD143 (RAD_O-001)", kPort9101, "DOR100LAN", 1, 0},
      {"DOR100LAN", "ZAD113 (RAD_O-001)", kPort9101, "DOR100LAN", 1, 0},
      {"DOR100LAN", "RAD143 (RAD_O-001)X", kPort9101, "DOR100LAN", 0, 0},  // 19 bytes with the NUL
      {"RA-VezIder", "ROZ10", kPort9101, nullptr, 0, 1},
      {"SOME-OTHER", "RAD143 (RAD_O-001)", kPort9101, nullptr, 0, 0},
  };
  int host = 10;
  for (const auto& c : cases) {
    auto options = vuva(address(1, host++));
    options.interfaceName = c.interfaceName;
    options.modelText = c.modelText;
    Printer p(options);
    ASSERT_TRUE(p.started);
    Handle h = open(p);
    ASSERT_TRUE(h) << c.interfaceName;
    const auto* ctx = printer::tcpContext(h.get());
    EXPECT_EQ(ctx->statusPortKind, c.statusPortKind) << c.interfaceName;
    EXPECT_EQ(ctx->rad143Flag, c.rad143) << c.interfaceName << " " << c.modelText;
    EXPECT_EQ(printer::IsVezIder(h.get()), static_cast<int>(c.vezIder));
    // No firmware request has been made yet, so a text found here was stored by the open itself:
    // for DOR100LAN it is the interface name from the model answer, not a firmware reply.
    const char* fw = printer::GetFirmwareInformation(h.get());
    if (c.firmware) {
      ASSERT_NE(fw, nullptr);
      EXPECT_STREQ(fw, c.firmware);
    } else {
      EXPECT_EQ(fw, nullptr);
    }
    // The emulator is new in each pass, so 1 means that this open asked exactly once.
    EXPECT_EQ(p.emulator.modelQueries(), 1U);
    EXPECT_EQ(printer::IsUSBSharing(h.get()), 0);
  }
}

TEST(OpenPort, DamagedModelAnswersStayInsideTheDatagram) {
  struct Case {
    Bytes datagram;
    printer::StatusPortKind kind;
  };
  Bytes noNul(1024, 'A');  // no NUL anywhere, longer than the receive buffer
  // The interface name begins at offset 36. With its nine letters the datagram is 45 bytes long
  // and stops right after the N, so a search for the NUL has to stop at the datagram's end.
  Bytes nameAtEnd(36, 0);
  for (char ch : std::string("DOR100LAN")) nameAtEnd.push_back(static_cast<std::uint8_t>(ch));  // ends unterminated
  Bytes cutModel = nameAtEnd;
  cutModel.push_back(0);
  // Padding to 210 bytes makes offsets 204 to 209, where the six letters of the model text go, the
  // last ones of the datagram, again with no NUL behind them.
  cutModel.resize(210, 0);
  for (int i = 0; i < 6; ++i) cutModel[204 + i] = "RAD143"[i];  // model text cut short
  const Case cases[] = {
      {noNul, kPort9101}, {Bytes(10, 0), kPort9101}, {Bytes{}, kPort9101}, {nameAtEnd, kPort9101}, {cutModel, kPort9101}};
  int host = 20;
  for (const auto& c : cases) {
    Printer p(vuva(address(1, host++)));
    ASSERT_TRUE(p.started);
    p.emulator.setModelQueryAnswer(c.datagram);
    Handle h = open(p);
    ASSERT_TRUE(h);
    const auto* ctx = printer::tcpContext(h.get());
    // Even an empty datagram counts as an answer and leads to port 9101. Silence is a different
    // case and leads to status blocks, as the next test shows.
    EXPECT_EQ(ctx->statusPortKind, c.kind);
    EXPECT_EQ(ctx->rad143Flag, 0U);
  }
}

TEST(OpenPort, NoModelAnswerWithinASecondMeansStatusBlocks) {
  auto options = vuva(address(1, 30));
  options.answerModelQuery = false;
  Printer p(options);
  ASSERT_TRUE(p.started);
  const auto start = std::chrono::steady_clock::now();
  Handle h = open(p);
  ASSERT_TRUE(h);
  // A lower bound: the open must not give up on the model query before its full second has passed.
  EXPECT_GE(secondsSince(start), 1.0);
  EXPECT_EQ(printer::tcpContext(h.get())->statusPortKind, kBlocks);
}

TEST(OpenPort, FixedPortSkipsTheModelQuery) {
  auto options = vuva(address(1, 31));
  // The emulator has to listen for print data on the port that the settings name below.
  options.printPort = 9103;
  Printer p(options);
  ASSERT_TRUE(p.started);
  // Opened before the connection is made, so that the very first block reports it and the check of
  // lastStatus can tell that the open has read that block.
  p.emulator.setCoverOpen(true);
  Handle h = open(p, "9103");
  ASSERT_TRUE(h);
  EXPECT_EQ(printer::IsUSBSharing(h.get()), 1);
  EXPECT_EQ(p.emulator.modelQueries(), 0U);
  EXPECT_EQ(printer::tcpContext(h.get())->statusPortKind, printer::StatusPortKind::None);
  // The first block was read at the open.
  EXPECT_EQ(printer::tcpContext(h.get())->lastStatus.coverOpen, 1U);
  // Nothing was sent to the printer: on a fixed port the open learns the status by reading alone.
  for (const auto& bytes : p.emulator.connectionBytes()) EXPECT_EQ(bytes, Bytes{});

  // A status request takes at most two waiting blocks on a fixed port.
  p.emulator.sendRaw(hex("23 06 00 00 00 00 00 00 00"));  // ready
  p.emulator.sendRaw(hex("23 06 00 00 00 08 00 00 00"));  // paper out
  p.emulator.sendRaw(hex("23 06 20 00 00 00 00 00 00"));  // cover open
  // All three blocks of nine bytes must have arrived before the first request. With fewer waiting,
  // the requests would divide them differently.
  ASSERT_TRUE(waitForUnread(printer::tcpContext(h.get())->socket, 27));
  // This request takes the ready block and the paper-out block, and the later one decides the
  // result. The cover-open block stays in the socket for the second request, which then reports
  // the cover and no longer the paper.
  auto s = status(h.get());
  EXPECT_EQ(s.receiptPaperEmpty, 1U);
  EXPECT_EQ(s.coverOpen, 0U);
  s = status(h.get());
  EXPECT_EQ(s.receiptPaperEmpty, 0U);
  EXPECT_EQ(s.coverOpen, 1U);
}

TEST(Status, FollowsThePrinterAtEveryLevel) {
  Printer p(vuva(address(2, 1)));
  ASSERT_TRUE(p.started);
  Handle h = open(p);
  ASSERT_TRUE(h);
  auto s = status(h.get());
  EXPECT_EQ(s.offline, 0U);
  EXPECT_EQ(s.rawLength, 9U);
  EXPECT_EQ(s.etbAvailable, 1U);

  p.emulator.setCoverOpen(true);
  // The printer's new block arrives some time after the emulator's state changes, so the status is
  // asked for repeatedly instead of once.
  EXPECT_TRUE(statusBecomes(h.get(), [](const auto& st) { return st.coverOpen && st.offline; }));
  p.emulator.setCoverOpen(false);
  p.emulator.setPaperEmpty(true);
  EXPECT_TRUE(statusBecomes(h.get(), [](const auto& st) { return !st.coverOpen && st.receiptPaperEmpty; }));

  // The paper is still out, so the smaller record layouts must report it as well as the full one.
  printer::VuvaPrinterStatusLevel0 level0{};
  ASSERT_EQ(printer::GetParsedStatusEx(h.get(), &level0, 0), 1);
  EXPECT_EQ(level0.receiptPaperEmpty, 1U);
  EXPECT_EQ(level0.rawLength, 9U);
  printer::VuvaPrinterStatusLevel1 level1{};
  ASSERT_EQ(printer::GetParsedStatusEx(h.get(), &level1, 1), 1);
  EXPECT_EQ(level1.receiptPaperEmpty, 1U);

  // Starts at a value that is neither answer, so the 0 below must have been written by the call.
  // The return value tells whether the request worked, the variable whether the printer is online;
  // an empty paper roll makes it offline.
  std::uint32_t online = 7;
  ASSERT_EQ(printer::GetOnlineStatus(h.get(), &online), 1);
  EXPECT_EQ(online, 0U);
  p.emulator.setPaperEmpty(false);
  EXPECT_TRUE(statusBecomes(h.get(), [](const auto& st) { return !st.offline; }));
  ASSERT_EQ(printer::GetOnlineStatus(h.get(), &online), 1);
  EXPECT_EQ(online, 1U);
}

TEST(Status, FromPort9101ForPrintersThatSaySo) {
  auto options = vuva(address(2, 2));
  // This interface name in the model answer makes the open choose port 9101 over status blocks on
  // the print connection.
  options.interfaceName = "DOR100LAN";
  Printer p(options);
  ASSERT_TRUE(p.started);
  const int sockets = socketCount();
  Handle h = open(p);
  ASSERT_TRUE(h);
  ASSERT_EQ(printer::tcpContext(h.get())->statusPortKind, kPort9101);
  p.emulator.setCoverOpen(true);
  int r = 0;
  auto s = status(h.get(), &r);
  ASSERT_EQ(r, 1);
  EXPECT_EQ(s.coverOpen, 1U);
  EXPECT_EQ(s.rawLength, 9U);
  EXPECT_EQ(s.etbAvailable, 1U);
  EXPECT_EQ(Bytes(s.raw, s.raw + 2), hex("23 86"));
  EXPECT_EQ(p.emulator.statusPortRequests(), 1U);

  // Split into single bytes it is still one answer.
  p.emulator.setSplitReplies(true);
  // The reader has to go on receiving until the answer is whole; taking the first piece as the
  // answer would give one byte instead of nine.
  s = status(h.get(), &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(s.rawLength, 9U);
  // Turned off again so that the faults below are tested on their own.
  p.emulator.setSplitReplies(false);

  // Without bit 7 in byte 1 the answer is no status.
  p.emulator.setReplyFault(tools::ReplyFault::Malformed);
  status(h.get(), &r);
  EXPECT_EQ(r, 0);
  // An oversized answer is cut to what the record holds.
  p.emulator.setReplyFault(tools::ReplyFault::Oversized);
  s = status(h.get(), &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(s.rawLength, 63U);
  // A cut answer is a failure here, whereas the ESC/POS status below accepts anything from one
  // byte up.
  p.emulator.setReplyFault(tools::ReplyFault::Short);
  status(h.get(), &r);
  EXPECT_EQ(r, 0);
  // Every status connection is closed again.
  h.reset();
  ASSERT_TRUE(p.emulator.waitUntilIdle(3s));
  EXPECT_EQ(socketCount(), sockets);
}

TEST(Status, AStatusPortThatRefusesFailsWithoutLeaks) {
  // The model answer names port 9101, but nothing listens there.
  auto options = vuva(address(2, 4));
  options.interfaceName = "DOR100LAN";
  options.listenStatusPort = false;
  Printer p(options);
  ASSERT_TRUE(p.started);
  const int sockets = socketCount();
  Handle h = open(p, "", 1000);
  ASSERT_TRUE(h);
  ASSERT_EQ(printer::tcpContext(h.get())->statusPortKind, kPort9101);
  ASSERT_TRUE(p.emulator.waitForConnections(1, 3s));  // both ends of the print connection are there
  // A second baseline that includes the open print connection, so that a socket left over by any
  // one failed request shows at once.
  const int connected = socketCount();
  for (int i = 0; i < 3; ++i) {
    // Set to 1 before each request, so that the 0 is the request's own result and not a leftover.
    int r = 1;
    status(h.get(), &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(socketCount(), connected);
  }
  std::uint32_t online = 7;
  EXPECT_EQ(printer::GetOnlineStatus(h.get(), &online), 0);
  // A failed call leaves the caller's variable as it was.
  EXPECT_EQ(online, 7U);
  printer::VuvaPrinterStatus_2 s{};
  // Beginning a checked block fails as well when the status cannot be had.
  EXPECT_EQ(printer::BeginCheckedBlockEx(h.get(), &s, 2), 0);
  EXPECT_EQ(socketCount(), connected);
  // The print connection itself is kept.
  EXPECT_GE(printer::tcpContext(h.get())->socket, 0);
  // Still the one connection from the open: a failure on the status port must not make the print
  // connection close or reconnect.
  EXPECT_EQ(p.emulator.acceptedConnections(), 1U);
  h.reset();
  ASSERT_TRUE(p.emulator.waitUntilIdle(3s));
  EXPECT_EQ(socketCount(), sockets);
}

TEST(Status, EscPosFromPort9101) {
  Printer p(escPos(address(2, 3)));
  ASSERT_TRUE(p.started);
  Handle h = open(p, "escpos", 1000, 2);
  ASSERT_TRUE(h);
  p.emulator.setCoverOpen(true);
  p.emulator.setCompulsionSwitch(true);
  int r = 0;
  auto s = status(h.get(), &r);
  ASSERT_EQ(r, 1);
  EXPECT_EQ(s.rawLength, 4U);
  EXPECT_EQ(s.coverOpen, 1U);
  EXPECT_EQ(s.offline, 1U);
  EXPECT_EQ(s.compulsionSwitch, 1U);
  p.emulator.setCoverOpen(false);
  p.emulator.setPaperEmpty(true);
  s = status(h.get(), &r);
  EXPECT_EQ(s.coverOpen, 0U);
  EXPECT_EQ(s.receiptPaperEmpty, 1U);
  // GS a 255 went to the print connection once per request.
  ASSERT_TRUE(p.emulator.waitForBytes(6, 2s));
  EXPECT_EQ(p.emulator.connectionBytes().at(0), hex("1D 61 FF 1D 61 FF"));
}

TEST(Status, ShortEscPosAnswersAreDecodedAsFourBytes) {
  // Cover open and paper out: the whole answer is 3C 00 0C 00.
  struct Case {
    std::size_t bytes;
    int result;
    const char* raw;  // the four decoded bytes
    std::uint32_t coverOpen;
    std::uint32_t paperEmpty;
  };
  // Bytes that do not arrive are decoded as 00. The cover shows in the first byte, 3C, and the
  // paper in the third, 0C, so an answer cut to two bytes still reports the open cover but not the
  // missing paper. Without a single byte the request fails.
  const Case cases[] = {
      {1, 1, "3C 00 00 00", 1, 0},
      {2, 1, "3C 00 00 00", 1, 0},
      {3, 1, "3C 00 0C 00", 1, 1},
      {4, 1, "3C 00 0C 00", 1, 1},
      {0, 0, nullptr, 0, 0},  // a silent printer
  };
  Printer p(escPos(address(15, 20)));
  ASSERT_TRUE(p.started);
  const int sockets = socketCount();
  Handle h = open(p, "escpos", 300, 2);
  ASSERT_TRUE(h);
  p.emulator.setCoverOpen(true);
  p.emulator.setPaperEmpty(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    p.emulator.setReplyCut(c.bytes);
    const auto start = std::chrono::steady_clock::now();
    // Starts at -1, which is neither of the expected results.
    int r = -1;
    const auto s = status(h.get(), &r);
    EXPECT_EQ(r, c.result);
    // The open set a time-out of 300 ms, and 0.25 s leaves some room for timing. A complete answer
    // has nothing to wait for and is not timed.
    if (c.bytes < 4) {
      EXPECT_GE(secondsSince(start), 0.25);  // it waited for the rest
    }
    if (c.result == 1) {
      EXPECT_EQ(s.rawLength, 4U);
      EXPECT_EQ(Bytes(s.raw, s.raw + 4), hex(c.raw));
      EXPECT_EQ(s.coverOpen, c.coverOpen);
      EXPECT_EQ(s.offline, 1U);
      EXPECT_EQ(s.receiptPaperEmpty, c.paperEmpty);
    }
  }
  h.reset();
  ASSERT_TRUE(p.emulator.waitUntilIdle(3s));
  EXPECT_EQ(socketCount(), sockets);
}

TEST(Status, DamagedBlocksCloseTheConnectionAndFail) {
  struct Case {
    const char* name;
    Bytes raw;
  };
  const Case cases[] = {
      {"no header", hex("11 00 00 00 00 00 00 00 00")},
      {"short block", hex("23 00 00 00 00")},
      {"payload shorter than announced", hex("0F 80 00 00 00 00 00 FF FF 01 02")},
  };
  int host = 10;
  for (const auto& c : cases) {
    Printer p(vuva(address(2, host++)));
    ASSERT_TRUE(p.started);
    const int sockets = socketCount();
    // The short time-out bounds the wait for bytes that a damaged block promises but never
    // delivers.
    Handle h = open(p, "", 300);
    ASSERT_TRUE(h);
    p.emulator.sendRaw(c.raw);
    ASSERT_TRUE(waitForUnread(printer::tcpContext(h.get())->socket, c.raw.size())) << c.name;
    int r = 1;
    // A good block may still lie ahead of the damaged one and answer a request, so up to three are
    // made until one fails.
    for (int i = 0; i < 3 && r == 1; ++i) status(h.get(), &r);
    EXPECT_EQ(r, 0) << c.name;
    EXPECT_EQ(printer::tcpContext(h.get())->socket, -1) << c.name;
    ASSERT_TRUE(p.emulator.waitUntilIdle(3s));
    // The handle still exists here. The count is back at its baseline because the failed request
    // itself closed the connection.
    EXPECT_EQ(socketCount(), sockets) << c.name;
    // The next request connects again.
    status(h.get(), &r);
    EXPECT_EQ(r, 1) << c.name;
    // One connection from the open and one from the request after the damage.
    EXPECT_EQ(p.emulator.acceptedConnections(), 2U) << c.name;
  }
}

TEST(ReadPort, DeliversDataFromStatusBlocksPieceByPiece) {
  Printer p(vuva(address(3, 1)));
  ASSERT_TRUE(p.started);
  Handle h = open(p);
  ASSERT_TRUE(h);
  Bytes twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back(static_cast<std::uint8_t>('a' + i));
  p.emulator.sendRaw(hex("23 00 00 00 00 00 00 00 00"));  // a block without data first
  p.emulator.sendRaw(blockWithData(twenty));
  std::uint8_t buffer[64] = {};
  std::uint32_t count = 99;
  // A read of zero bytes is refused and consumes nothing: the next read still begins with the
  // first letter.
  EXPECT_EQ(printer::ReadPort(h.get(), buffer, 0, &count), 0);
  ASSERT_EQ(printer::ReadPort(h.get(), buffer, 10, &count), 1);
  EXPECT_EQ(count, 10U);
  EXPECT_EQ(Bytes(buffer, buffer + 10), Bytes(twenty.begin(), twenty.begin() + 10));
  // Of the 20 bytes in the payload 10 are delivered. The rest is remembered in the context and
  // must be served before another block is looked at.
  EXPECT_EQ(printer::tcpContext(h.get())->payloadRemaining, 10U);
  // One read never goes past the rest of one payload.
  p.emulator.sendRaw(blockWithData(hex("41 42 43"), true));
  ASSERT_EQ(printer::ReadPort(h.get(), buffer, 64, &count), 1);
  EXPECT_EQ(count, 10U);
  EXPECT_EQ(Bytes(buffer, buffer + 10), Bytes(twenty.begin() + 10, twenty.end()));
  ASSERT_EQ(printer::ReadPort(h.get(), buffer, 64, &count), 1);
  EXPECT_EQ(Bytes(buffer, buffer + count), hex("41 42 43"));
}

TEST(ReadPort, AnEmptyDataBlockIsAReadOfNothing) {
  Printer p(vuva(address(15, 21)));
  ASSERT_TRUE(p.started);
  Handle h = open(p, "", 300);
  ASSERT_TRUE(h);
  p.emulator.sendRaw(blockWithData({}));
  std::uint8_t buffer[16];
  // Starts at 99 so that the count of 0 is seen to be written.
  std::uint32_t count = 99;
  // Success with a count of 0 is a result of its own: a time-out returns 0 and gives up the
  // connection, an empty block does neither.
  ASSERT_EQ(printer::ReadPort(h.get(), buffer, sizeof buffer, &count), 1);
  EXPECT_EQ(count, 0U);
  EXPECT_GE(printer::tcpContext(h.get())->socket, 0);  // the connection stays
  // The next block with data is read on the same connection.
  p.emulator.sendRaw(blockWithData(hex("41 42")));
  ASSERT_EQ(printer::ReadPort(h.get(), buffer, sizeof buffer, &count), 1);
  EXPECT_EQ(Bytes(buffer, buffer + count), hex("41 42"));
  EXPECT_EQ(p.emulator.acceptedConnections(), 1U);
}

TEST(ReadPort, SplitAndDelayedBlocksAreCollected) {
  Printer p(vuva(address(3, 2)));
  ASSERT_TRUE(p.started);
  Handle h = open(p);
  ASSERT_TRUE(h);
  // Replies now arrive in single bytes, so the retrieval works only if the reads beneath it gather
  // each part of the reply over many receives.
  p.emulator.setSplitReplies(true);
  ASSERT_EQ(printer::RetrieveFirmwareInformation(h.get()), 1);
  EXPECT_STREQ(printer::GetFirmwareInformation(h.get()), "RAD143 (RAD_O-001) Ver1.0");
}

TEST(ReadPort, NothingWithinTheTimeOutCostsTheConnection) {
  Printer p(vuva(address(3, 3)));
  ASSERT_TRUE(p.started);
  Handle h = open(p, "", 300);
  ASSERT_TRUE(h);
  // Captures the log from here on, since the cause of the failure is reported there and not in the
  // return value.
  platform::ScopedLogCapture log;
  std::uint8_t buffer[16];
  std::uint32_t count = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(printer::ReadPort(h.get(), buffer, sizeof buffer, &count), 0);
  EXPECT_GE(secondsSince(start), 0.25);
  EXPECT_TRUE(log.contains("recv(): "));
  // A time-out costs the connection, not just the call, so the handle stays usable but has no
  // socket until the next request.
  EXPECT_EQ(printer::tcpContext(h.get())->socket, -1);
  // The emulator must have noticed the close before the write makes a new connection, which is
  // then the second one, at index 1.
  ASSERT_TRUE(p.emulator.waitUntilIdle(3s));
  // The next write connects again.
  const Bytes data = {'o', 'k'};
  ASSERT_EQ(printer::WritePort(h.get(), data.data(), 2, &count), 1);
  EXPECT_EQ(count, 2U);
  EXPECT_EQ(p.emulator.acceptedConnections(), 2U);
  ASSERT_TRUE(p.emulator.waitForBytes(2, 2s));
  EXPECT_EQ(p.emulator.connectionBytes().at(1), data);
}

TEST(ReadPort, DataLongerThanItsPayloadIsRefused) {
  Printer p(vuva(address(3, 4)));
  ASSERT_TRUE(p.started);
  Handle h = open(p, "", 300);
  ASSERT_TRUE(h);
  // The data length says 0x0100 bytes, the payload holds 4.
  p.emulator.sendRaw(hex("23 80 00 00 00 00 00 00 00 00 0A 00 00 3A 42 01 00 41 42 43 44"));
  // The buffer could hold the claimed 256 bytes, so the refusal comes from the payload's limit: it
  // announces 00 0A, ten bytes, and six of them stand before the data, which leaves four.
  std::uint8_t buffer[512];
  std::uint32_t count = 0;
  EXPECT_EQ(printer::ReadPort(h.get(), buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(count, 0U);
  EXPECT_EQ(printer::tcpContext(h.get())->socket, -1);
}

TEST(WritePort, SendsEverythingAndReconnectsAfterALoss) {
  Printer p(vuva(address(4, 1)));
  ASSERT_TRUE(p.started);
  const int sockets = socketCount();
  Handle h = open(p, "", 500);
  ASSERT_TRUE(h);
  // Larger than one send is likely to take, and filled with a repeating alphabet so that a lost or
  // repeated piece shows in the comparison.
  Bytes job(200000);
  for (std::size_t i = 0; i < job.size(); ++i) job[i] = static_cast<std::uint8_t>('A' + i % 26);
  std::uint32_t count = 0;
  ASSERT_EQ(printer::WritePort(h.get(), job.data(), static_cast<std::uint32_t>(job.size()), &count), 1);
  EXPECT_EQ(count, job.size());
  ASSERT_TRUE(p.emulator.waitForBytes(job.size(), 3s));
  EXPECT_EQ(p.emulator.connectionBytes().at(0), job);

  // The printer drops the connection after 100 more bytes: writes fail
  // (without ending the process) and the following one reconnects.
  p.emulator.setCloseAfterBytes(job.size() + 100);
  // This write crosses the limit of 200100 bytes and still succeeds, because its bytes only have
  // to enter the local socket buffer.
  ASSERT_EQ(printer::WritePort(h.get(), job.data(), 1000, &count), 1);
  ASSERT_TRUE(p.emulator.waitUntilIdle(3s));  // the printer has dropped the connection
  int failures = 0;
  // How many writes pass before the loss is noticed depends on the network stack, so the loop
  // stops at the first failure.
  for (int i = 0; i < 50 && failures == 0; ++i) {
    if (printer::WritePort(h.get(), job.data(), 1000, &count) == 0) ++failures;
  }
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(printer::tcpContext(h.get())->socket, -1);
  // Lifted before the reconnect, or the emulator could drop the new connection as well.
  p.emulator.setCloseAfterBytes(std::nullopt);
  ASSERT_EQ(printer::WritePort(h.get(), job.data(), 10, &count), 1);
  EXPECT_EQ(count, 10U);
  // The total runs over both connections: 200000 bytes of the job, the 100 accepted before the
  // drop, and 10 on the new connection, together 200110.
  ASSERT_TRUE(p.emulator.waitForBytes(job.size() + 100 + 10, 2s));
  EXPECT_EQ(p.emulator.acceptedConnections(), 2U);
  h.reset();
  ASSERT_TRUE(p.emulator.waitUntilIdle(3s));
  EXPECT_EQ(socketCount(), sockets);
}

TEST(WritePort, APrinterThatStopsReadingEndsTheWriteInTime) {
  Printer p(vuva(address(4, 2)));
  ASSERT_TRUE(p.started);
  const int sockets = socketCount();
  Handle h = open(p, "", 300);
  ASSERT_TRUE(h);
  p.emulator.setStopReading(true);
  // 64 MiB is far more than the socket buffers on both ends can take while the printer does not
  // read.
  Bytes big(64 * 1024 * 1024, 'x');
  std::uint32_t count = 0;
  // A partial write counts as success, so a caller has to compare the count with what it asked
  // for.
  ASSERT_EQ(printer::WritePort(h.get(), big.data(), static_cast<std::uint32_t>(big.size()), &count), 1);
  EXPECT_GT(count, 0U);
  EXPECT_LT(count, big.size());  // only what the buffers took
  // Soon nothing more fits: a write fails and gives the connection up.
  int result = 1;
  // The buffers may still take a little more at first, so several writes are allowed before one of
  // them gets nothing through.
  for (int i = 0; i < 20 && result == 1; ++i) {
    result = printer::WritePort(h.get(), big.data(), static_cast<std::uint32_t>(big.size()), &count);
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(count, 0U);
  EXPECT_EQ(printer::tcpContext(h.get())->socket, -1);
  // The emulator has to read again to get past the buffered data and see the close; otherwise it
  // would not become idle.
  p.emulator.setStopReading(false);
  h.reset();
  ASSERT_TRUE(p.emulator.waitUntilIdle(3s));
  EXPECT_EQ(socketCount(), sockets);
}

TEST(Faults, RefusedConnectionsFailTheOpenWithoutLeaks) {
  Printer p(vuva(address(5, 1)));
  ASSERT_TRUE(p.started);
  p.emulator.setRefuseConnections(true);
  const int sockets = socketCount();
  EXPECT_EQ(open(p, "", 500), nullptr);
  EXPECT_EQ(socketCount(), sockets);
  // The refusal happened before any print connection came about.
  EXPECT_EQ(p.emulator.acceptedConnections(), 0U);
  // Nothing at all at an address: the same.
  const std::string nobody = "TCP:" + address(5, 2);
  EXPECT_EQ(printer::OpenPort(nobody.c_str(), "", 300, 1), nullptr);
  EXPECT_EQ(socketCount(), sockets);
}

TEST(Faults, APrinterThatNeverAnswersFailsTheOpenInTime) {
  Printer p(vuva(address(5, 3)));
  ASSERT_TRUE(p.started);
  // The system completes the connection from the listen queue even though nobody accepts it, so
  // the connect itself succeeds and the open fails later, at the read.
  p.emulator.setNeverAccept(true);
  const int sockets = socketCount();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(open(p, "", 300), nullptr);
  // The model query answers at once; the first status block never comes.
  EXPECT_GE(secondsSince(start), 0.25);
  EXPECT_EQ(socketCount(), sockets);
}

TEST(Faults, DelayedRepliesWithinAndBeyondTheTimeOut) {
  Printer p(vuva(address(5, 4)));
  ASSERT_TRUE(p.started);
  const int sockets = socketCount();
  Handle h = open(p, "", 1000);
  ASSERT_TRUE(h);
  // 300 ms lies within the handle's time-out of 1000 ms and the 3000 ms further down lies beyond
  // it; the same request is made under both.
  p.emulator.setReplyDelay(300ms);
  EXPECT_EQ(printer::RetrieveFirmwareInformation(h.get()), 1);
  p.emulator.setReplyDelay(3000ms);
  // The first retrieval has stored its text. It is cleared so that the null at the end shows that
  // the failed retrieval stored nothing.
  printer::tcpContext(h.get())->firmware.reset();
  // The read gives up after 1 s.
  EXPECT_EQ(printer::RetrieveFirmwareInformation(h.get()), 0);
  EXPECT_EQ(printer::tcpContext(h.get())->socket, -1);
  EXPECT_EQ(printer::GetFirmwareInformation(h.get()), nullptr);
  h.reset();
  ASSERT_TRUE(p.emulator.waitUntilIdle(5s));  // the printer finishes its late reply first
  EXPECT_EQ(socketCount(), sockets);
}

TEST(Faults, MalformedShortAndOversizedRepliesFailInTime) {
  const std::pair<const char*, tools::ReplyFault> cases[] = {
      {"malformed", tools::ReplyFault::Malformed},
      {"short", tools::ReplyFault::Short},
      {"oversized", tools::ReplyFault::Oversized},
  };
  int host = 10;
  for (const auto& [name, fault] : cases) {
    Printer p(vuva(address(5, host++)));
    ASSERT_TRUE(p.started);
    const int sockets = socketCount();
    Handle h = open(p, "", 400);
    ASSERT_TRUE(h);
    // Set after the open, so that the open sees a healthy printer and the fault strikes only the
    // firmware reply.
    p.emulator.setReplyFault(fault);
    EXPECT_EQ(printer::RetrieveFirmwareInformation(h.get()), 0) << name;
    EXPECT_EQ(printer::GetFirmwareInformation(h.get()), nullptr) << name;
    EXPECT_EQ(printer::tcpContext(h.get())->socket, -1) << name;
    h.reset();
    ASSERT_TRUE(p.emulator.waitUntilIdle(3s));
    EXPECT_EQ(socketCount(), sockets) << name;
  }
}

TEST(Faults, SigpipeNeverEndsTheProcess) {
  Printer p(vuva(address(5, 20)));
  ASSERT_TRUE(p.started);
  Handle h = open(p, "", 500);
  ASSERT_TRUE(h);
  // The printer goes away; writes into the dead connection must fail, not
  // kill the process.
  p.emulator.stop();
  const Bytes data(4096, 'z');
  std::uint32_t count = 0;
  int results = 0;
  // Early writes may still succeed, since they only fill the local buffer before the loss is
  // known, so one failure among the 20 is enough. Getting as far as the check shows that no signal
  // ended the process.
  for (int i = 0; i < 20; ++i) results += printer::WritePort(h.get(), data.data(), 4096, &count);
  EXPECT_LT(results, 20);
}

TEST(GracefulClose, GivesUpOnAPeerThatKeepsSending) {
  const auto at = printer::parseIPv4Address(address(6, 1).c_str(), 9100);
  ASSERT_TRUE(at);
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&*at), sizeof *at), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  std::atomic<bool> done{false};
  // A bare socket stands in for the printer here, because the test needs a peer that sends without
  // pause while it is being closed.
  std::thread flood([&] {
    const int fd = ::accept(listener, nullptr, nullptr);
    const Bytes chunk(50, 'f');
    // 50 bytes about every 10 ms leave no quiet moment that the drain could take for the end of
    // the data. The loop ends when a send fails after the close or when the flag is set.
    while (!done && ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
      std::this_thread::sleep_for(10ms);
    }
    ::close(fd);
  });
  const int client = printer::connectWithin(*at, 1000);
  ASSERT_GE(client, 0);
  const auto start = std::chrono::steady_clock::now();
  printer::TCPgracefulClose(client);
  const double took = secondsSince(start);
  done = true;
  flood.join();
  ::close(listener);
  // The peer does not fall silent, so the close can end only by its own limit; a much shorter time
  // would mean it did not drain that long.
  EXPECT_GE(took, 1.8);
}

TEST(LanPortApi, TimeOutsAndNullHandles) {
  Printer p(vuva(address(6, 2)));
  ASSERT_TRUE(p.started);
  Handle h = open(p, "", 1234);
  ASSERT_TRUE(h);
  // The time-out for ending a checked block starts as the one given to the open and can be changed
  // separately afterwards.
  EXPECT_EQ(printer::GetEndCheckedBlockTimeoutMillis(h.get()), 1234U);
  printer::SetEndCheckedBlockTimeoutMillis(h.get(), 30000);
  EXPECT_EQ(printer::GetEndCheckedBlockTimeoutMillis(h.get()), 30000U);

  // A kind outside the known transports with no context behind it: each function has to check the
  // kind before it touches the context.
  LanPortHandle other{static_cast<printer::LanTransportKind>(7), nullptr};
  std::uint8_t b[4];
  std::uint32_t n = 0;
  printer::VuvaPrinterStatus_2 s{};
  // Null and the unknown kind must give the same failure value from each call: 0, or null where a
  // text is returned.
  for (LanPortHandle* bad : {static_cast<LanPortHandle*>(nullptr), &other}) {
    EXPECT_EQ(printer::ReadPort(bad, b, 4, &n), 0);
    EXPECT_EQ(printer::WritePort(bad, b, 4, &n), 0);
    EXPECT_EQ(printer::GetOnlineStatus(bad, &n), 0);
    EXPECT_EQ(printer::GetParsedStatusEx(bad, &s, 2), 0);
    EXPECT_EQ(printer::BeginCheckedBlockEx(bad, &s, 2), 0);
    EXPECT_EQ(printer::EndCheckedBlockEx(bad, &s, 2), 0);
    EXPECT_EQ(printer::RetrieveFirmwareInformation(bad), 0);
    EXPECT_EQ(printer::RetrieveDipSwitchInformation(bad), 0);
    EXPECT_EQ(printer::GetFirmwareInformation(bad), nullptr);
    EXPECT_EQ(printer::GetDipSwitchInformation(bad, 1), nullptr);
    EXPECT_EQ(printer::IsUSBSharing(bad), 0);
    EXPECT_EQ(printer::IsVezIder(bad), 0);
    EXPECT_EQ(printer::GetEndCheckedBlockTimeoutMillis(bad), 0U);
  }
  EXPECT_EQ(printer::ClosePort(&other), 0);  // an unknown kind frees nothing
}

}  // namespace

namespace {

TEST(LanPortApi, ATimeOutOfZeroNeverWaitsForEver) {
  Printer p(lan_test::vuva(lan_test::address(6, 3)));
  ASSERT_TRUE(p.started);
  // An open with no time at all either takes what is already there or
  // fails; it does not wait for ever.
  Handle zero = open(p, "", 0);

  Handle h = open(p, "", 1000);
  ASSERT_TRUE(h);
  // Set to zero after a normal open, since an open with no time may not give a handle to read
  // from.
  printer::tcpContext(h.get())->ioTimeoutMillis = 0;
  std::uint8_t buffer[8];
  std::uint32_t count = 0;
  // No data block is on its way, so the read must fail at once; a zero passed on as "no limit"
  // would hang the test here.
  EXPECT_EQ(printer::ReadPort(h.get(), buffer, sizeof buffer, &count), 0);
}

}  // namespace
