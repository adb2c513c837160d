// The standard LAN checked block, firmware, DIP-switch and button-security
// requests against the emulated printer.

#include <future>
#include <thread>

#include "printer/ioport/lan_port.h"
#include "printer/ioport/tcp_port.h"
#include "tests/printer/ioport/lan_test_support.h"
#include "tests/support/hex.h"

namespace {

using namespace lan_test;
using printer::VuvaPrinterStatus_2;
using tests::hex;

const Bytes kJob = {'h', 'e', 'l', 'l', 'o'};

// Begin, the job, end: the results and the status after each.
struct JobRun {
  int begin = -1;
  int write = -1;
  int end = -1;
  VuvaPrinterStatus_2 afterBegin{};
  VuvaPrinterStatus_2 afterEnd{};
};

// Level 2 is the status level that goes with VuvaPrinterStatus_2. The three calls run on even when
// one fails, so the caller has to check each result.
JobRun checkedJob(printer::LanPortHandle* h, const Bytes& job = kJob) {
  JobRun r;
  r.begin = printer::BeginCheckedBlockEx(h, &r.afterBegin, 2);
  std::uint32_t count = 0;
  r.write = printer::WritePort(h, job.data(), static_cast<std::uint32_t>(job.size()), &count);
  r.end = printer::EndCheckedBlockEx(h, &r.afterEnd, 2);
  return r;
}

std::string captured(const Printer& p, std::size_t connection = 0) {
  return join(tokens(p.emulator.connectionBytes().at(connection)));
}

TEST(CheckedBlockVuva, ExactCommandStream) {
  Printer p(vuva(address(10, 1)));
  ASSERT_TRUE(p.started);
  Handle h = open(p);
  ASSERT_TRUE(h);
  const JobRun r = checkedJob(h.get());
  EXPECT_EQ(r.begin, 1);
  EXPECT_EQ(r.write, 1);
  EXPECT_EQ(r.end, 1);
  // The begin sends one ETB, waits for it to be counted and then clears the counter, hence 0. The
  // end sends two, so a count of 2 shows that the printer has got past everything sent before
  // them.
  EXPECT_EQ(r.afterBegin.etbCounter, 0);
  EXPECT_EQ(r.afterEnd.etbCounter, 2);
  EXPECT_EQ(r.afterEnd.offline, 0U);
  h.reset();
  ASSERT_TRUE(p.emulator.waitUntilIdle(3s));
  EXPECT_EQ(captured(p),
            "raster-end counter-clear etb poll etb-counter-clear status-request poll counter-arm data:hello "
            "raster-end counter-clear etb etb poll");
}

TEST(CheckedBlockVuva, SecondJobOnTheSameConnection) {
  // The first job leaves the counter at 2: the second begin sees it moved at
  // once and then waits for the clear.
  Printer p(vuva(address(10, 2)));
  ASSERT_TRUE(p.started);
  Handle h = open(p);
  ASSERT_TRUE(h);
  EXPECT_EQ(checkedJob(h.get()).end, 1);
  const JobRun r = checkedJob(h.get(), {'t', 'w', 'o'});
  EXPECT_EQ(r.begin, 1);
  EXPECT_EQ(r.end, 1);
  // Again 2 and not a running total: the begin's clear wipes what the first job and the begin's
  // own ETB left in the counter, and only the end's two ETBs remain.
  EXPECT_EQ(r.afterEnd.etbCounter, 2);
  h.reset();
  ASSERT_TRUE(p.emulator.waitUntilIdle(3s));
  const std::string stream = captured(p);
  EXPECT_NE(stream.find("data:hello raster-end counter-clear etb etb poll raster-end counter-clear etb poll "
                        "etb-counter-clear status-request poll counter-arm data:two"),
            std::string::npos)
      << stream;
}

TEST(CheckedBlockVuva, CounterAlreadyMovedNeedsNoWaitForTheEtb) {
  Printer p(vuva(address(10, 3)));
  ASSERT_TRUE(p.started);
  Handle h = open(p);
  ASSERT_TRUE(h);
  // The counter is moved before the begin, and the next line waits until the 9-byte status block
  // that reports it lies unread in the socket. Without that wait the begin might start from the
  // old count.
  p.emulator.setEtbCounter(3);
  ASSERT_TRUE(waitForUnread(printer::tcpContext(h.get())->socket, 9));  // the printer's block has come
  VuvaPrinterStatus_2 s{};
  ASSERT_EQ(printer::BeginCheckedBlockEx(h.get(), &s, 2), 1);
  EXPECT_EQ(s.etbCounter, 0);
  EXPECT_EQ(p.emulator.etbCounter(), 0);
  // One poll between the ETB and the counter clear: no waiting.
  ASSERT_TRUE(p.emulator.waitForBytes(16, 2s));
  const Bytes stream = p.emulator.connectionBytes().at(0);
  // The 16 bytes are raster-end (4), counter-clear (6), the ETB 17, one poll 00 and
  // etb-counter-clear (4). A second poll would push the last command along and break the match.
  EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 16), hex("1B 2A 72 42 1B 1D 03 04 00 00 17 00 1B 1E 45 00"));
}

TEST(CheckedBlockVuva, EndWaitsThroughCounterOneAndStopsAtTwo) {
  auto options = vuva(address(10, 10));
  options.countEtb = false;  // the test moves the counter
  Printer p(options);
  ASSERT_TRUE(p.started);
  Handle h = open(p, "", 1000);
  ASSERT_TRUE(h);
  printer::SetEndCheckedBlockTimeoutMillis(h.get(), 5000);
  // The end blocks, so it runs on its own thread while the test moves the counter. The future
  // waits for that thread when destroyed, so an assertion that leaves early does not pull the
  // handle away from a running call.
  auto end = std::async(std::launch::async, [&] {
    VuvaPrinterStatus_2 s{};
    const int r = printer::EndCheckedBlockEx(h.get(), &s, 2);
    return std::make_pair(r, s.etbCounter);
  });
  // Raster-end is 4 bytes, counter-clear 6 and the two ETBs 2. Once these have arrived, the
  // counter changes below come after the ETBs they stand for.
  ASSERT_TRUE(p.emulator.waitForBytes(4 + 6 + 2, 2s));
  p.emulator.setEtbCounter(1);
  EXPECT_EQ(end.wait_for(600ms), std::future_status::timeout);
  // 3 is past the goal but must not count: the end wants exactly 2, not at least 2.
  p.emulator.setEtbCounter(3);
  EXPECT_EQ(end.wait_for(600ms), std::future_status::timeout);
  p.emulator.setEtbCounter(2);
  ASSERT_EQ(end.wait_for(2s), std::future_status::ready);
  const auto [result, counter] = end.get();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(counter, 2);
}

TEST(CheckedBlockVuva, OfflineAtBeginReturnsAtOnceWithoutArming) {
  Printer p(vuva(address(10, 6)));
  ASSERT_TRUE(p.started);
  Handle h = open(p);
  ASSERT_TRUE(h);
  p.emulator.setOffline(true);
  ASSERT_TRUE(statusBecomes(h.get(), [](const auto& st) { return st.offline == 1; }));
  printer::VuvaPrinterStatusLevel0 s{};
  // The begin returns 1 although the printer is offline: the result says that a status was
  // obtained, and the caller must look at offline before sending a job.
  ASSERT_EQ(printer::BeginCheckedBlockEx(h.get(), &s, 0), 1);
  EXPECT_EQ(s.offline, 1U);
  h.reset();
  ASSERT_TRUE(p.emulator.waitUntilIdle(3s));
  // The first poll belongs to statusBecomes. After the begin's own poll nothing follows: neither
  // etb-counter-clear nor counter-arm goes out.
  EXPECT_EQ(captured(p), "poll raster-end counter-clear etb poll");
}

TEST(CheckedBlockVuva, OfflineMidJobEndsTheBlockWithTheOfflineStatus) {
  Printer p(vuva(address(10, 7)));
  ASSERT_TRUE(p.started);
  Handle h = open(p, "", 1000);
  ASSERT_TRUE(h);
  VuvaPrinterStatus_2 s{};
  ASSERT_EQ(printer::BeginCheckedBlockEx(h.get(), &s, 2), 1);
  p.emulator.setOfflineAfterBytes(3);
  std::uint32_t count = 0;
  ASSERT_EQ(printer::WritePort(h.get(), kJob.data(), 5, &count), 1);
  // An interrupted job still gives 1 from the end; only offline and the counter tell it from a
  // printed one.
  ASSERT_EQ(printer::EndCheckedBlockEx(h.get(), &s, 2), 1);
  EXPECT_EQ(s.offline, 1U);
  EXPECT_NE(s.etbCounter, 2);  // nothing was printed
}

TEST(CheckedBlockVuva, ShortStatusBlocksNeverConfirmAJob) {
  // A printer whose blocks carry no ETB counter cannot confirm anything: the
  // begin must not take the missing counter for a moved or a cleared one.
  auto options = vuva(address(10, 8));
  options.statusLength = 7;
  Printer p(options);
  ASSERT_TRUE(p.started);
  Handle h = open(p, "", 400);
  ASSERT_TRUE(h);
  VuvaPrinterStatus_2 s{};
  EXPECT_EQ(printer::BeginCheckedBlockEx(h.get(), &s, 2), 0);
  EXPECT_EQ(s.etbAvailable, 0U);
  printer::SetEndCheckedBlockTimeoutMillis(h.get(), 400);
  EXPECT_EQ(printer::EndCheckedBlockEx(h.get(), &s, 2), 0);
}

TEST(CheckedBlockVuva, StatusLevelsOfTheResult) {
  Printer p(vuva(address(10, 9)));
  ASSERT_TRUE(p.started);
  Handle h = open(p);
  ASSERT_TRUE(h);
  // The struct type has to match the level passed: Level1 with 1 here, Level0 with 0 at the end.
  // The two calls of a block may use different levels.
  printer::VuvaPrinterStatusLevel1 begin{};
  ASSERT_EQ(printer::BeginCheckedBlockEx(h.get(), &begin, 1), 1);
  EXPECT_EQ(begin.rawLength, 9U);
  EXPECT_EQ(begin.etbAvailable, 1U);
  printer::VuvaPrinterStatusLevel0 end{};
  ASSERT_EQ(printer::EndCheckedBlockEx(h.get(), &end, 0), 1);
  EXPECT_EQ(end.etbCounter, 2);
  EXPECT_EQ(end.rawLength, 9U);
}

TEST(CheckedBlockEscPos, ExactCommandStream) {
  Printer p(escPos(address(11, 1)));
  ASSERT_TRUE(p.started);
  Handle h = open(p, "escpos", 1000, 2);
  ASSERT_TRUE(h);
  const JobRun r = checkedJob(h.get());
  EXPECT_EQ(r.begin, 1);
  EXPECT_EQ(r.write, 1);
  EXPECT_EQ(r.end, 1);
  // The raw status is 4 bytes in this emulation, not the 9-byte block of the other. The stream
  // below has no ETB either: the end asks for the counter with counter-request.
  EXPECT_EQ(r.afterEnd.rawLength, 4U);
  h.reset();
  ASSERT_TRUE(p.emulator.waitUntilIdle(3s));
  EXPECT_EQ(captured(p),
            "counter-clear counter-start escpos-status counter-arm data:hello counter-clear counter-request "
            "escpos-status");
  // One status-port request at the begin and one at the end; a loaded
  // machine may make a poll time out and ask again.
  EXPECT_GE(p.emulator.statusPortRequests(), 2U);
}

TEST(CheckedBlockEscPos, OfflineAtBeginAndAtEnd) {
  Printer p(escPos(address(11, 2)));
  ASSERT_TRUE(p.started);
  Handle h = open(p, "escpos", 1000, 2);
  ASSERT_TRUE(h);
  p.emulator.setCoverOpen(true);
  JobRun r = checkedJob(h.get());
  // The ESC/POS begin does not look at the status; the end stops at offline.
  EXPECT_EQ(r.begin, 1);
  EXPECT_EQ(r.afterBegin.coverOpen, 1U);
  EXPECT_EQ(r.end, 1);
  EXPECT_EQ(r.afterEnd.offline, 1U);
}

TEST(CheckedBlockEscPos, EndWaitsForANonZeroCounter) {
  Printer p(escPos(address(11, 3)));
  ASSERT_TRUE(p.started);
  Handle h = open(p, "escpos", 400, 2);
  ASSERT_TRUE(h);
  VuvaPrinterStatus_2 s{};
  ASSERT_EQ(printer::BeginCheckedBlockEx(h.get(), &s, 2), 1);
  // Set after the begin so that only the end meets it. A counter of 0 does not confirm the job, so
  // the end keeps waiting and gives 0 when its time is up.
  p.emulator.setReplyFault(tools::ReplyFault::Malformed);  // the counter byte reads 0
  printer::SetEndCheckedBlockTimeoutMillis(h.get(), 400);
  EXPECT_EQ(printer::EndCheckedBlockEx(h.get(), &s, 2), 0);
}

TEST(CheckedBlock, OtherEmulationValues) {
  Printer p(vuva(address(11, 5)));
  ASSERT_TRUE(p.started);
  Handle h = open(p, "", 1000, 3);
  ASSERT_TRUE(h);
  VuvaPrinterStatus_2 s{};
  // With emulation 3 the begin sends the clear and the arm and succeeds without asking for a
  // status. The end sends one more clear and fails, and the firmware request sends nothing.
  EXPECT_EQ(printer::BeginCheckedBlockEx(h.get(), &s, 2), 1);
  EXPECT_EQ(printer::EndCheckedBlockEx(h.get(), &s, 2), 0);
  EXPECT_EQ(printer::RetrieveFirmwareInformation(h.get()), 0);
  ASSERT_TRUE(p.emulator.waitForBytes(18, 2s));
  EXPECT_EQ(captured(p), "counter-clear counter-arm counter-clear");
}

struct FirmwareCase {
  const char* firmware;
  bool markAtOffset4;
};

TEST(Firmware, VuvaReplyInsideAStatusBlock) {
  const FirmwareCase cases[] = {{"RAD143", false}, {"RIV654 (RAD_O-001) Ver2.1a", true}, {"A", false}};
  int host = 1;
  for (const auto& c : cases) {
    auto options = vuva(address(12, host++));
    options.firmware = c.firmware;
    options.dataAtOffset4 = c.markAtOffset4;
    Printer p(options);
    ASSERT_TRUE(p.started);
    Handle h = open(p);
    ASSERT_TRUE(h);
    ASSERT_EQ(printer::RetrieveFirmwareInformation(h.get()), 1) << c.firmware;
    ASSERT_NE(printer::GetFirmwareInformation(h.get()), nullptr);
    EXPECT_STREQ(printer::GetFirmwareInformation(h.get()), c.firmware);
  }
}

TEST(Firmware, KnownOrFixedPrintersAreNotAsked) {
  auto dor = vuva(address(12, 10));
  // For this interface name the name itself is the answer, and no request is sent.
  dor.interfaceName = "DOR100LAN";
  Printer known(dor);
  ASSERT_TRUE(known.started);
  Handle h = open(known);
  ASSERT_TRUE(h);
  EXPECT_EQ(printer::RetrieveFirmwareInformation(h.get()), 1);
  EXPECT_STREQ(printer::GetFirmwareInformation(h.get()), "DOR100LAN");
  // Nothing went out before a marker the test sends after it.
  const Bytes marker = {'m', 'k'};
  std::uint32_t count = 0;
  ASSERT_EQ(printer::WritePort(h.get(), marker.data(), 2, &count), 1);
  ASSERT_TRUE(known.emulator.waitForBytes(marker.size(), 2s));
  // TCP keeps the order of bytes, so a request sent earlier would stand before the marker.
  // Comparing the whole list also shows that there was a single connection.
  EXPECT_EQ(known.emulator.connectionBytes(), std::vector<Bytes>{marker});

  auto fixed = vuva(address(12, 11));
  fixed.printPort = 9108;
  fixed.listenStatusPort = false;
  Printer shared(fixed);
  ASSERT_TRUE(shared.started);
  Handle f = open(shared, "9108");
  ASSERT_TRUE(f);
  // On port 9108 success comes with an empty text, so a result of 1 does not promise a name.
  EXPECT_EQ(printer::RetrieveFirmwareInformation(f.get()), 1);
  EXPECT_STREQ(printer::GetFirmwareInformation(f.get()), "");
}

TEST(Firmware, OfflinePrinterIsNotAsked) {
  Printer p(vuva(address(12, 12)));
  ASSERT_TRUE(p.started);
  Handle h = open(p);
  ASSERT_TRUE(h);
  p.emulator.setOffline(true);
  ASSERT_TRUE(statusBecomes(h.get(), [](const auto& st) { return st.offline == 1; }));
  EXPECT_EQ(printer::RetrieveFirmwareInformation(h.get()), 0);
  EXPECT_EQ(printer::RetrieveDipSwitchInformation(h.get()), 0);
}

TEST(Firmware, EscPosRawReply) {
  const char* texts[] = {"1.0", "RP-ESC Ver3.2"};
  int host = 20;
  for (const char* text : texts) {
    auto options = escPos(address(12, host++));
    options.firmware = text;
    Printer p(options);
    ASSERT_TRUE(p.started);
    Handle h = open(p, "escpos", 1000, 2);
    ASSERT_TRUE(h);
    // The reply arrives in pieces, so the reader has to collect until the text is complete.
    p.emulator.setSplitReplies(true);
    ASSERT_EQ(printer::RetrieveFirmwareInformation(h.get()), 1) << text;
    EXPECT_STREQ(printer::GetFirmwareInformation(h.get()), text);
  }
  // "_" then NUL with no character between keeps waiting until the time-out.
  auto options = escPos(address(12, 30));
  options.firmware = "";
  Printer empty(options);
  ASSERT_TRUE(empty.started);
  Handle h = open(empty, "escpos", 400, 2);
  ASSERT_TRUE(h);
  EXPECT_EQ(printer::RetrieveFirmwareInformation(h.get()), 0);
}

TEST(DipSwitches, BothChannels) {
  auto options = vuva(address(13, 1));
  // 0x81 has its high bit set and 0x00 is a zero byte, so a reader that treated the replies as
  // text could lose one of them. Each result is the channel digit followed by the value, 31 81 for
  // channel 1.
  options.dipSwitch1 = 0x81;
  options.dipSwitch2 = 0x00;
  Printer p(options);
  ASSERT_TRUE(p.started);
  Handle h = open(p);
  ASSERT_TRUE(h);
  EXPECT_EQ(printer::GetDipSwitchInformation(h.get(), 1), nullptr);
  ASSERT_EQ(printer::RetrieveDipSwitchInformation(h.get()), 1);
  const printer::Bytes* one = printer::GetDipSwitchInformation(h.get(), 1);
  const printer::Bytes* two = printer::GetDipSwitchInformation(h.get(), 2);
  const printer::Bytes* five = printer::GetDipSwitchInformation(h.get(), 5);
  ASSERT_TRUE(one && two && five);
  EXPECT_EQ(*one, hex("31 81"));
  EXPECT_EQ(*two, hex("32 00"));
  // Channel 5 gets the very same object as channel 2, and not null.
  EXPECT_EQ(five, two);
  ASSERT_TRUE(p.emulator.waitForBytes(13, 2s));
  EXPECT_EQ(captured(p), "poll dip1-request dip2-request");
}

TEST(ButtonSecurity, TimeOutFromTheChannelOneSwitchByte) {
  // Only the top two bits count: 00 adds 20000, 01 adds 10000, 10 adds 5000, and 11 gives 0
  // without the base of 1000, which equals the time-out passed to open. 0x7F is 0111 1111, so its
  // top bits are 01 and the result is 11000, the same as for 0x40.
  const std::pair<std::uint8_t, int> cases[] = {{0x00, 1000 + 20000}, {0x40, 1000 + 10000},
                                                {0x80, 1000 + 5000},  {0xC0, 0},
                                                {0x7F, 1000 + 10000}, {0xFF, 0}};
  int host = 10;
  for (const auto& [byte, expected] : cases) {
    auto options = vuva(address(13, host++));
    options.dipSwitch1 = byte;
    Printer p(options);
    ASSERT_TRUE(p.started);
    Handle h = open(p, "", 1000);
    ASSERT_TRUE(h);
    EXPECT_EQ(printer::retrieveButtonSecurityTimeout(h.get()), expected) << std::hex << int(byte);
  }
}

TEST(ButtonSecurity, OnlyAChannelOneReplyCounts) {
  Printer p(vuva(address(13, 30)));
  ASSERT_TRUE(p.started);
  Handle h = open(p, "", 400);
  ASSERT_TRUE(h);
  // A firmware reply of seven bytes arrives first: it is no switch setting.
  p.emulator.sendRaw(blockWithData(hex("1B 23 2A 2C 41 0A 00")));
  EXPECT_EQ(printer::retrieveButtonSecurityTimeout(h.get()), -1);
}

TEST(ButtonSecurity, AReplyCutShortFailsInTime) {
  Printer p(vuva(address(13, 31)));
  ASSERT_TRUE(p.started);
  Handle h = open(p, "", 400);
  ASSERT_TRUE(h);
  // With the rest of the reply missing, the call has to give up and return -1 rather than wait on
  // or use the part it has.
  p.emulator.setReplyFault(tools::ReplyFault::Short);
  EXPECT_EQ(printer::retrieveButtonSecurityTimeout(h.get()), -1);
}

}  // namespace

namespace {

// The emulated printers answer every status request at once: a status block
// for the probe on the print connection, the status port's answer, the
// automatic status for GS a. The checked block still looks only once per
// pause.
TEST(CheckedBlockPauses, StatusRequestsStayBoundedByThePause) {
  struct Case {
    const char* name;
    tools::EmulatorOptions options;
    const char* settings;
    std::uint32_t emulation;
    std::size_t requestsPerLook;  // a look at the status port is two requests
  };
  auto blocks = vuva(address(15, 1));
  auto port9101 = vuva(address(15, 2));
  // With this interface name the status is looked up on the status port, so its row allows two
  // requests per look where the first row allows one.
  port9101.interfaceName = "DOR100LAN";
  const Case cases[] = {
      {"status blocks", blocks, "", 1, 1},
      {"status port 9101", port9101, "", 1, 2},
      {"ESC/POS", escPos(address(15, 3)), "escpos", 2, 2},
  };
  constexpr auto kPrintTime = 2000ms;
  // The end's looks, one per pause, and the few looks the begin and the end
  // take without pausing.
  constexpr std::size_t kLooks = kPrintTime / 200ms + 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto options = c.options;
    options.printLatency = kPrintTime;
    Printer p(options);
    ASSERT_TRUE(p.started);
    Handle h = open(p, c.settings, 1000, c.emulation);
    ASSERT_TRUE(h);
    printer::SetEndCheckedBlockTimeoutMillis(h.get(), 10000);
    const auto start = std::chrono::steady_clock::now();
    const JobRun r = checkedJob(h.get(), Bytes(300, 'j'));
    EXPECT_EQ(r.begin, 1);
    EXPECT_EQ(r.write, 1);
    EXPECT_EQ(r.end, 1);
    // Slightly under the 2 s print time to allow for timing error. An end that returned sooner
    // would have confirmed the job before it was printed.
    EXPECT_GE(secondsSince(start), 1.9);
    const auto jobs = p.emulator.jobs();
    ASSERT_FALSE(jobs.empty());
    const tools::JobRecord& job = jobs.back();
    EXPECT_EQ(job.printedBytes, 300U);
    EXPECT_GE(job.statusRequests, 3U);  // it did keep asking
    EXPECT_LE(job.statusRequests, kLooks * c.requestsPerLook);
    EXPECT_LE(job.statusConnections, kLooks);
  }
}

TEST(CheckedBlockPauses, APrinterThatResetsAfterAFewHundredBytesSurvivesTheBegin) {
  auto options = vuva(address(15, 10));
  options.printLatency = 1000ms;
  Printer p(options);
  ASSERT_TRUE(p.started);
  Handle h = open(p, "", 3000);
  ASSERT_TRUE(h);
  // The begin's ETB waits for data sent before it to be printed.
  const Bytes before(300, 'a');
  std::uint32_t count = 0;
  ASSERT_EQ(printer::WritePort(h.get(), before.data(), 300, &count), 1);
  // Room for the job, the checked block's commands and a few dozen requests.
  constexpr std::size_t kRoom = 200;
  // The connection closes at 300 + 200 = 500 bytes. The 100-byte job further down uses half of the
  // 200, which leaves 100 bytes for the commands and polls of both calls; polling without pauses
  // during the 1 s wait would use them up.
  p.emulator.setCloseAfterBytes(before.size() + kRoom);
  VuvaPrinterStatus_2 s{};
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(printer::BeginCheckedBlockEx(h.get(), &s, 2), 1);
  EXPECT_GE(secondsSince(start), 0.9);
  const Bytes job(100, 'b');
  ASSERT_EQ(printer::WritePort(h.get(), job.data(), 100, &count), 1);
  printer::SetEndCheckedBlockTimeoutMillis(h.get(), 5000);
  ASSERT_EQ(printer::EndCheckedBlockEx(h.get(), &s, 2), 1);
  EXPECT_EQ(s.etbCounter, 2);
  EXPECT_EQ(p.emulator.acceptedConnections(), 1U);  // never reset, never reconnected
  EXPECT_LT(p.emulator.receivedBytes(), before.size() + kRoom);
}

}  // namespace
