// The portable LAN transport against the emulated portable printer.

#include "printer/ioport/wtcp_port.h"

#include <atomic>
#include <future>
#include <thread>

#include "platform/clock.h"
#include "platform/log.h"
#include "printer/ioport/lan_port.h"
#include "tests/printer/ioport/lan_test_support.h"
#include "tests/support/hex.h"

namespace {

using namespace lan_test;
using printer::VuvaPrinterStatus_2;
using tests::hex;

// The first three bytes ask for the status, the last two for the identification. Later tests use
// the length, 5, as the offset of the data they write.
const Bytes kOpenBytes = hex("10 04 04 1B 1D");

TEST(PortableOpen, SettingsThatNameAPortablePrinter) {
  Printer p(portable(address(20, 1)));
  ASSERT_TRUE(p.started);
  struct Case {
    const char* settings;
    std::uint32_t keepNagle;
    std::uint32_t keepAlive;
  };
  // The letters are read from the settings without the portable pieces.
  const Case cases[] = {{"mini", 0, 1},          {"portable", 0, 1},    {"Portable;l", 0, 1},
                        {"x | MINI", 0, 1},      {"portable;n", 1, 1},  {"portable,a", 0, 0},
                        {" mini ;nagle", 1, 0}};
  // Taken before the first open and compared after the last close, so a socket left behind by one
  // of the opens shows.
  const int sockets = socketCount();
  for (const auto& c : cases) {
    Handle h = open(p, c.settings);
    ASSERT_TRUE(h) << c.settings;
    EXPECT_EQ(h->kind, printer::LanTransportKind::Portable);
    const auto* ctx = printer::portableContext(h.get());
    // "mini" contains an n and "portable" an a, yet alone they leave the flags at 0 and 1. A
    // separate n sets keepNagle and a separate a clears keepAlive; "nagle" contains both letters
    // and does both.
    EXPECT_EQ(ctx->keepNagle, c.keepNagle) << c.settings;
    EXPECT_EQ(ctx->keepAlive, c.keepAlive) << c.settings;
    EXPECT_STREQ(printer::GetFirmwareInformation(h.get()), "ZA-Z300O");
    EXPECT_EQ(printer::RetrieveFirmwareInformation(h.get()), 1);
    EXPECT_EQ(printer::RetrieveDipSwitchInformation(h.get()), 0);
    EXPECT_EQ(printer::GetDipSwitchInformation(h.get(), 1), nullptr);
    EXPECT_EQ(printer::retrieveButtonSecurityTimeout(h.get()), 0);
    EXPECT_EQ(printer::IsUSBSharing(h.get()), 0);
    EXPECT_EQ(printer::IsVezIder(h.get()), 0);
    h.reset();
    ASSERT_TRUE(p.emulator.waitUntilIdle(3s));
  }
  EXPECT_EQ(socketCount(), sockets);
  // The record holds the bytes of the open and no more, although the calls above ran on the same
  // connection: they answer from what the open learned, or refuse, without asking the printer.
  EXPECT_EQ(p.emulator.connectionBytes().at(0), kOpenBytes);
}

TEST(PortableOpen, IdentificationAnswers) {
  struct Case {
    Bytes answer;
    bool opens;
    const char* firmware;
    bool split;
  };
  // The firmware name is the answer without its last two bytes, be they 0A 00 or 0D 0A. The
  // refused answers start with other letters or end before the fifth byte.
  const Case cases[] = {
      {hex("5A 41 2D 5A 33 30 30 4F 0A 00"), true, "ZA-Z300O", false},
      {hex("5A 41 2D 5A 33 30 30 4F 0A 00"), true, "ZA-Z300O", true},  // collected, not one read
      {hex("5A 41 2D 5A 33 0D 0A"), true, "ZA-Z3", false},
      {hex("5A 41 2D 5A 33 31 30 0D 0A"), true, "ZA-Z310", true},
      {hex("44 41 2D 5A 33 30 30 4F 0A 00"), false, nullptr, false},  // "DA-Z300O"
      {hex("56 55 52 31 32 33 0A 00"), false, nullptr, false},        // "VUR123"
      {hex("5A 41 2D 5A"), false, nullptr, false},                    // cut short
      {Bytes{}, false, nullptr, false},
  };
  int host = 10;
  for (const auto& c : cases) {
    auto options = portable(address(20, host++));
    options.identification = c.answer;
    Printer p(options);
    ASSERT_TRUE(p.started);
    p.emulator.setSplitReplies(c.split);
    const int sockets = socketCount();
    Handle h = open(p, "portable", 500);
    EXPECT_EQ(h != nullptr, c.opens) << tests::toHex(c.answer);
    if (h) {
      EXPECT_STREQ(printer::GetFirmwareInformation(h.get()), c.firmware);
      h.reset();
    }
    ASSERT_TRUE(p.emulator.waitUntilIdle(3s));
    // A refused open has to give back its socket itself, since the caller gets no handle to close.
    EXPECT_EQ(socketCount(), sockets);
  }
}

TEST(PortableOpen, NothingListeningRetriesUntilTheTimeOut) {
  // Has to be in place before the open, because the retries are counted from the log.
  platform::ScopedLogCapture log;
  const std::string name = "TCP:" + address(20, 30);
  const int sockets = socketCount();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(printer::OpenPort(name.c_str(), "mini", 700, 2), nullptr);
  const double took = secondsSince(start);
  EXPECT_GE(took, 0.7);
  const auto lines = log.lines();
  const auto retries = std::count(lines.begin(), lines.end(), "- Retry");
  // 700 ms hold three full pauses of 200 ms; the upper bound leaves room for tries at both ends.
  EXPECT_GE(retries, 3);  // every 200 ms
  EXPECT_LE(retries, 5);
  EXPECT_EQ(socketCount(), sockets);
}

TEST(PortableStatus, OneByteAnswers) {
  // Bit 0 is paper empty, bit 1 cover open, bit 2 black mark, and any of the three also means
  // offline. 0x07 therefore sets four flags, while 0xF8 shows that the upper five bits set none,
  // though the raw byte keeps them.
  const std::pair<std::uint8_t, std::vector<std::string>> cases[] = {
      {0x00, {}},
      {0x01, {"offline", "receiptPaperEmpty"}},
      {0x02, {"coverOpen", "offline"}},
      {0x04, {"offline", "receiptBlackMarkDetection"}},
      {0x07, {"coverOpen", "offline", "receiptPaperEmpty", "receiptBlackMarkDetection"}},
      {0xF8, {}},
  };
  for (const auto& [byte, on] : cases) {
    VuvaPrinterStatus_2 s;
    // Starting from all ones shows up fields the decoder does not write: cutterError, for one, has
    // to be cleared, where a zeroed structure would pass untouched.
    std::memset(&s, 0xFF, sizeof s);
    printer::decodePortableStatus(byte, &s);
    EXPECT_EQ(s.rawLength, 1U);
    EXPECT_EQ(s.raw[0], byte);
    EXPECT_EQ(s.etbCounter, 0);
    EXPECT_EQ(s.presenterState, 0);
    auto has = [&](const std::string& n) { return std::find(on.begin(), on.end(), n) != on.end(); };
    EXPECT_EQ(s.coverOpen, has("coverOpen") ? 1U : 0U) << int(byte);
    EXPECT_EQ(s.offline, has("offline") ? 1U : 0U) << int(byte);
    EXPECT_EQ(s.receiptPaperEmpty, has("receiptPaperEmpty") ? 1U : 0U) << int(byte);
    EXPECT_EQ(s.receiptBlackMarkDetection, has("receiptBlackMarkDetection") ? 1U : 0U) << int(byte);
    EXPECT_EQ(s.etbAvailable, 0U);
    EXPECT_EQ(s.cutterError, 0U);
    EXPECT_EQ(s.slipTOF, 0U);
  }
}

TEST(PortableStatus, FromThePrinter) {
  Printer p(portable(address(21, 1)));
  ASSERT_TRUE(p.started);
  Handle h = open(p, "mini");
  ASSERT_TRUE(h);
  int r = 0;
  auto s = status(h.get(), &r);
  ASSERT_EQ(r, 1);
  EXPECT_EQ(s.rawLength, 1U);
  EXPECT_EQ(s.offline, 0U);
  p.emulator.setCoverOpen(true);
  s = status(h.get(), &r);
  EXPECT_EQ(s.coverOpen, 1U);
  EXPECT_EQ(s.offline, 1U);
  // 7 is neither of the two answers, so the 0 expected below must have been written by the call.
  std::uint32_t online = 7;
  ASSERT_EQ(printer::GetOnlineStatus(h.get(), &online), 1);
  EXPECT_EQ(online, 0U);
  p.emulator.setCoverOpen(false);
  ASSERT_EQ(printer::GetOnlineStatus(h.get(), &online), 1);
  EXPECT_EQ(online, 1U);
  printer::VuvaPrinterStatusLevel0 level0{};
  ASSERT_EQ(printer::GetParsedStatusEx(h.get(), &level0, 0), 1);
  EXPECT_EQ(level0.rawLength, 1U);
}

TEST(PortableCheckedBlock, ExactBytes) {
  Printer p(portable(address(21, 2)));
  ASSERT_TRUE(p.started);
  Handle h = open(p, "portable");
  ASSERT_TRUE(h);
  VuvaPrinterStatus_2 s{};
  ASSERT_EQ(printer::BeginCheckedBlockEx(h.get(), &s, 2), 1);
  const Bytes job = {'h', 'e', 'l', 'l', 'o'};
  std::uint32_t count = 0;
  ASSERT_EQ(printer::WritePort(h.get(), job.data(), 5, &count), 1);
  EXPECT_EQ(count, 5U);
  ASSERT_EQ(printer::EndCheckedBlockEx(h.get(), &s, 2), 1);
  EXPECT_EQ(s.rawLength, 1U);
  // Closed before the record is read, so bytes sent by the close would show in the comparison too.
  h.reset();
  ASSERT_TRUE(p.emulator.waitUntilIdle(3s));
  // The begin asks for the status, resets the block with a begin and an end command, and then
  // sends the begin command for the job itself. The end sends its command first and asks for the
  // status afterwards.
  const Bytes expected = hex(
      "10 04 04 1B 1D"                            // open: status, identification
      "10 04 04 1B 1C 15 05 00 00 1B 1C 15 06 00 00 1B 1C 15 05 00 00"  // begin
      "68 65 6C 6C 6F"                            // the job
      "1B 1C 15 06 00 00 10 04 04");              // end
  EXPECT_EQ(p.emulator.connectionBytes().at(0), expected)
      << tests::toHex(p.emulator.connectionBytes().at(0));
  // Offset 8 lies behind the 5 bytes of the open and the 3 of the status request; the end command
  // follows six bytes later, at 14.
  EXPECT_EQ(std::memcmp(printer::beginCommand, expected.data() + 8, 6), 0);
  EXPECT_EQ(std::memcmp(printer::endCommand, expected.data() + 14, 6), 0);
}

TEST(PortableCheckedBlock, AnswerBytes) {
  // 0x27 counts like 0x26; anything else is skipped.
  Printer p(portable(address(21, 4)));
  ASSERT_TRUE(p.started);
  Handle h = open(p, "portable", 1000);
  ASSERT_TRUE(h);
  p.emulator.setBlockAnswers(hex("25 00 FF 27"));
  VuvaPrinterStatus_2 s{};
  ASSERT_EQ(printer::BeginCheckedBlockEx(h.get(), &s, 2), 1);
  ASSERT_EQ(printer::EndCheckedBlockEx(h.get(), &s, 2), 1);

  // Only skipped bytes: the begin gives up once a read finds nothing.
  p.emulator.setBlockAnswers(hex("25 24"));
  EXPECT_EQ(printer::BeginCheckedBlockEx(h.get(), &s, 2), 0);
}

TEST(PortableWrite, ResumesAfterAPartialAccept) {
  Printer p(portable(address(21, 5)));
  ASSERT_TRUE(p.started);
  Handle h = open(p, "portable", 2000);
  ASSERT_TRUE(h);
  // Large enough that the socket buffers cannot take it all, so the send stalls once the printer
  // stops reading.
  Bytes big(32 * 1024 * 1024);
  // The pattern repeats after 23 bytes, so a piece lost or sent twice shifts all that follows and
  // the comparison at the end fails, unless the piece is a multiple of 23 long.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>('a' + i % 23);
  // The retry's limit counts whole seconds of the platform clock, which a
  // real clock could see pass just as the first send gives up; a test clock
  // (the socket waits still take real time) keeps the count at 0.
  auto clock = std::make_shared<platform::TestClock>();
  clock->setAutoAdvance(true);
  platform::ScopedClock scoped(clock);
  p.emulator.setStopReading(true);
  const auto start = std::chrono::steady_clock::now();
  std::thread resume([&] {
    // Measured from the common start, this falls 300 ms after the port's 2000 ms time-out, so the
    // first send has given up before the printer reads again.
    std::this_thread::sleep_until(start + 2300ms);
    p.emulator.setStopReading(false);
  });
  std::uint32_t count = 0;
  const int result = printer::WTCPwriteWithRetry(h.get(), big.data(), static_cast<std::uint32_t>(big.size()), &count);
  const double took = secondsSince(start);
  // Joined before the first check that can leave the test, because destroying a thread that is
  // still joinable ends the process.
  resume.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(count, big.size());
  // The first send gave up after its 2 s with part of the job; the rest went
  // after the pause, once the printer read again.
  EXPECT_GE(took, 2.2);
  ASSERT_TRUE(p.emulator.waitForBytes(kOpenBytes.size() + big.size(), 10s));
  const Bytes got = p.emulator.connectionBytes().at(0);
  EXPECT_TRUE(std::equal(big.begin(), big.end(), got.begin() + static_cast<std::ptrdiff_t>(kOpenBytes.size())));
}

TEST(PortableWrite, ReconnectsAfterALostConnection) {
  Printer p(portable(address(21, 6)));
  ASSERT_TRUE(p.started);
  Handle h = open(p, "portable", 500);
  ASSERT_TRUE(h);
  // The limit counts the open's 5 bytes too, so the printer hangs up after 15, in the middle of
  // the first write.
  p.emulator.setCloseAfterBytes(kOpenBytes.size() + 10);
  const Bytes data(2000, 'q');
  std::uint32_t count = 0;
  // Succeeds although the connection is cut after ten of the bytes: a send reports what the system
  // took over, not what the other end has read.
  ASSERT_EQ(printer::WritePort(h.get(), data.data(), 2000, &count), 1);
  ASSERT_TRUE(p.emulator.waitUntilIdle(3s));  // the printer has dropped the connection
  int failures = 0;
  // The system may still accept data after the other end has gone, so it is open which write first
  // sees the loss. The loop stops at that one; 50 is just a bound.
  for (int i = 0; i < 50 && failures == 0; ++i) {
    if (!printer::WritePort(h.get(), data.data(), 2000, &count)) ++failures;
  }
  EXPECT_EQ(failures, 1);
  // The failed write leaves no socket in the context, which is why the next write has to connect
  // first.
  EXPECT_EQ(printer::portableContext(h.get())->socket, -1);
  p.emulator.setCloseAfterBytes(std::nullopt);
  ASSERT_TRUE(p.emulator.waitUntilIdle(3s));
  // One attempt, no model check: the write goes out on a new connection.
  ASSERT_EQ(printer::WritePort(h.get(), data.data(), 10, &count), 1);
  EXPECT_EQ(count, 10U);
  // The count runs over both connections: 5 + 10 bytes on the first and 10 on the second.
  ASSERT_TRUE(p.emulator.waitForBytes(kOpenBytes.size() + 10 + 10, 2s));
  const auto records = p.emulator.connectionBytes();
  EXPECT_EQ(records.at(1), Bytes(10, 'q'));
}

TEST(PortableClose, NullAndForeignHandles) {
  printer::LanPortHandle standardKind{printer::LanTransportKind::Standard, nullptr};
  EXPECT_EQ(printer::portableContext(&standardKind), nullptr);
  // The kind matters, not just the pointer: this handle is not null, yet it has no portable
  // context and the portable close refuses it.
  EXPECT_EQ(printer::WTCPClosePort(&standardKind), 0);
  EXPECT_EQ(printer::WTCPClosePort(nullptr), 0);
  EXPECT_EQ(printer::WTCPmatchPortName("tcp:1.2.3.4"), 1);
  EXPECT_EQ(printer::WTCPmatchPortName("Tcp:1.2.3.4"), 0);
  EXPECT_EQ(printer::WTCPmatchPortName(nullptr), 0);
}

}  // namespace

namespace {

TEST(PortableIdentification, Parser) {
  struct Case {
    const char* bytes;
    bool accepted;
    const char* firmware;
  };
  // An answer must begin with the five bytes "ZA-Z3". Then two bytes go from the end, and the rest
  // counts up to its first NUL. Five bytes leave 5 - 2 = 3, "ZA-"; nine with a NUL at index 5
  // leave 7, cut there to "ZA-Z3".
  const Case cases[] = {
      {"5A 41 2D 5A 33 30 30 4F 0A 00", true, "ZA-Z300O"},
      {"5A 41 2D 5A 33 0A 00", true, "ZA-Z3"},
      {"5A 41 2D 5A 33 41", true, "ZA-Z"},     // the last two bytes go, whatever they are
      {"5A 41 2D 5A 33", true, "ZA-"},
      {"5A 41 2D 5A 33 00 41 0A 00", true, "ZA-Z3"},  // up to a NUL
      {"5A 41 2D 5A 34 30 0A 00", false, nullptr},
      {"7A 61 2D 7A 33 30 0A 00", false, nullptr},     // lower case
      {"5A 41 2D 5A", false, nullptr},
  };
  for (const auto& c : cases) {
    const auto b = tests::hex(c.bytes);
    // A value no answer yields, so the check below can tell that a refusal leaves the caller's
    // string alone.
    std::string firmware = "unchanged";
    EXPECT_EQ(printer::parsePortableIdentification(b.data(), b.size(), &firmware), c.accepted) << c.bytes;
    if (c.accepted) {
      EXPECT_EQ(firmware, c.firmware) << c.bytes;
    } else {
      EXPECT_EQ(firmware, "unchanged");
    }
  }
}

}  // namespace

namespace {

}  // namespace

namespace {

TEST(PortableCheckedBlock, APrinterThatKeepsSendingOtherBytesCannotHoldTheBegin) {
  Printer p(portable("127.9.1.1"));
  ASSERT_TRUE(p.started);
  Handle h = open(p, "portable", 1000);
  ASSERT_TRUE(h);
  p.emulator.setBlockAnswers({});  // the block reset is never answered
  // The limit counts whole seconds of the platform clock, which the test
  // moves past it while the printer chatters.
  auto clock = std::make_shared<platform::TestClock>();
  clock->setAutoAdvance(true);
  platform::ScopedClock scoped(clock);
  const std::size_t before = p.emulator.receivedBytes();
  std::atomic<bool> done{false};
  // The begin blocks until its limit has passed, so it runs beside the test, which meanwhile makes
  // the noise and moves the clock.
  auto begin = std::async(std::launch::async, [&] {
    VuvaPrinterStatus_2 s{};
    const int r = printer::BeginCheckedBlockEx(h.get(), &s, 2);
    done = true;
    return r;
  });
  // The status request and the block reset have arrived.
  ASSERT_TRUE(p.emulator.waitForBytes(before + 3 + 12, 2s));
  std::promise<void> noiseSent;
  std::thread chatter([&] {
    // 0x25 is one of the bytes that AnswerBytes shows to be skipped, so the reads keep finding
    // something but not the answer awaited.
    const Bytes noise(16, 0x25);
    const auto until = std::chrono::steady_clock::now() + 6s;
    bool first = true;
    while (!done && std::chrono::steady_clock::now() < until) {
      p.emulator.sendRaw(noise);
      // A promise takes its value once and throws on a second set_value, so just the first round
      // reports.
      if (std::exchange(first, false)) noiseSent.set_value();
      std::this_thread::sleep_for(1ms);
    }
  });
  // The begin now reads the noise and skips it.
  ASSERT_EQ(noiseSent.get_future().wait_for(5s), std::future_status::ready);
  // Moved after the first noise has gone out; earlier, the begin could run into its limit in
  // silence, and the noise would not have been tried.
  clock->advance(11s);
  const auto status = begin.wait_for(3s);
  done = true;
  chatter.join();
  ASSERT_EQ(status, std::future_status::ready);
  EXPECT_EQ(begin.get(), 0);
}

}  // namespace
