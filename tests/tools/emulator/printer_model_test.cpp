// The printer model on its own: bytes in, replies out, on a test clock.

#include "tools/emulator/printer_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "platform/clock.h"
#include "tests/support/hex.h"
#include "tests/tools/emulator/model_bench.h"

namespace {

using namespace std::chrono_literals;
using tests::hex;
using tools::EmulatorBytes;
using tools::PrinterModel;
using model_test::Bench;
using model_test::of;

// The Vuva status block of an idle printer whose ETB counter reads n.
EmulatorBytes readyBlock(std::uint8_t counter) {
  return {0x23, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
          static_cast<std::uint8_t>(((counter & 7) << 1) | (((counter >> 3) & 3) << 5)), 0x00};
}

TEST(PrinterModel, VuvaCountsAnEtbOnceTheJobIsPrinted) {
  Bench b(of(tools::EmulatedPrinter::Vuva, 500ms));
  const auto link = b.connect();
  EXPECT_EQ(b.take(), std::vector<EmulatorBytes>{readyBlock(0)});  // the greeting

  b.feed(link, hex("68 65 6C 6C 6F 17"));  // "hello" ETB
  EXPECT_EQ(b.model.printedBytes(), 5U);
  EXPECT_TRUE(b.take().empty());
  ASSERT_TRUE(b.model.nextDue());
  EXPECT_EQ(*b.model.nextDue(), b.clock->now() + 500ms);
  // A status request while the job prints is answered at once.
  b.feed(link, hex("1B 06 01"));
  EXPECT_EQ(b.take(), std::vector<EmulatorBytes>{readyBlock(0)});

  b.pass(499ms);
  EXPECT_TRUE(b.take().empty());
  b.pass(1ms);
  EXPECT_EQ(b.take(), std::vector<EmulatorBytes>{readyBlock(1)});
  EXPECT_EQ(b.model.etbCounter(), 1);
  // A second ETB with nothing new to print counts at once.
  b.feed(link, hex("17"));
  EXPECT_EQ(b.take(), std::vector<EmulatorBytes>{readyBlock(2)});
  EXPECT_FALSE(b.model.nextDue());
}

TEST(PrinterModel, VuvaAnswersTheStatusProbeBetweenCommands) {
  Bench b(of(tools::EmulatedPrinter::Vuva));
  const auto link = b.connect();
  b.take();
  const std::vector<EmulatorBytes> one{readyBlock(0)};
  b.feed(link, hex("00"));  // first on the link
  EXPECT_EQ(b.take(), one);
  b.feed(link, hex("1B 2A 72 42"));
  b.feed(link, hex("00"));  // after a command
  EXPECT_EQ(b.take(), one);
  b.feed(link, hex("00"));  // after a probe
  EXPECT_EQ(b.take(), one);
  b.feed(link, hex("00 00 00"));  // a run in one chunk: one answer
  EXPECT_EQ(b.take(), one);
  b.feed(link, hex("61 00 62 00"));  // inside print data: data
  EXPECT_TRUE(b.take().empty());
  b.feed(link, hex("1B 1D 03 04 00"));  // the first NUL of a command cut short
  EXPECT_TRUE(b.take().empty());
  b.feed(link, hex("00"));  // ... which it then ends
  EXPECT_TRUE(b.take().empty());
  EXPECT_EQ(b.model.statusRequests(), 6U);
  EXPECT_EQ(b.model.printedBytes(), 0U);  // nothing printed yet: no ETB
}

TEST(PrinterModel, JobRecordsCountWhatEachCheckedBlockAsked) {
  Bench b(of(tools::EmulatedPrinter::Vuva));
  const auto link = b.connect();
  const char* begin[] = {"1B 2A 72 42 1B 1D 03 04 00 00 17", "00", "1B 1E 45 00 1B 06 01", "00",
                         "1B 1D 03 03 00 00"};
  const char* end[] = {"1B 2A 72 42 1B 1D 03 04 00 00 17 17", "00", "00"};
  for (int job = 0; job < 2; ++job) {
    for (const char* piece : begin) b.feed(link, hex(piece));
    b.feed(link, EmulatorBytes(5 + job, 'x'));
    for (const char* piece : end) b.feed(link, hex(piece));
    // The status port is asked between the two jobs.
    const auto status = b.connect(PrinterModel::Channel::StatusPort);
    EmulatorBytes request(51, 0x00);
    request[0] = 0x32;
    b.feed(status, request);
    b.model.disconnect(status);
  }
  const auto jobs = b.model.jobs();
  ASSERT_EQ(jobs.size(), 2U);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(jobs[i].printedBytes, 5 + i);
    // Two probes and a status request in the begin, two probes after the
    // end, and the status port's request.
    EXPECT_EQ(jobs[i].statusRequests, 6U);
    EXPECT_EQ(jobs[i].statusConnections, 1U);
  }
  EXPECT_EQ(b.model.statusRequests(), 12U);
  EXPECT_EQ(b.model.statusConnections(), 2U);
}

TEST(PrinterModel, PortableBlockResetBelongsToTheBeginAndStatusAfterTheEndToItsJob) {
  Bench b(of(tools::EmulatedPrinter::Portable));
  const auto link = b.connect();
  for (int job = 0; job < 2; ++job) {
    b.feed(link, hex("10 04 04 1B 1C 15 05 00 00 1B 1C 15 06 00 00 1B 1C 15 05 00 00"));
    b.feed(link, hex("70 71"));
    b.feed(link, hex("1B 1C 15 06 00 00"));
    b.feed(link, hex("10 04 04"));
  }
  const auto jobs = b.model.jobs();
  ASSERT_EQ(jobs.size(), 2U);
  // The first job also has the status request its begin sent first; the
  // second one's went to the job before it.
  EXPECT_EQ(jobs[0].statusRequests, 3U);
  EXPECT_EQ(jobs[1].statusRequests, 1U);
  EXPECT_EQ(jobs[0].printedBytes, 2U);
  EXPECT_EQ(jobs[1].printedBytes, 2U);
}

TEST(PrinterModel, CommandsAreNotPrintDataHoweverTheBytesArrive) {
  struct Case {
    tools::EmulatedPrinter printer;
    const char* stream;
    std::size_t printed;
  };
  const Case cases[] = {
      // raster end, counter clear, "ab", ETB counter clear, "c", status request, ETB
      {tools::EmulatedPrinter::Vuva, "1B 2A 72 42 1B 1D 03 04 00 00 61 62 1B 1E 45 00 63 1B 06 01 17", 3},
      // firmware and DIP requests, then "xyz" and the two ETBs of an end
      {tools::EmulatedPrinter::Vuva, "1B 23 2A 0A 00 1B 23 2C 31 0A 00 78 79 7A 17 17", 3},
      // a raster band of 24 rows of one byte whose dots read as an ETB, a
      // status request, a raster end and NULs, then "a" and an ETB
      {tools::EmulatedPrinter::Vuva,
       "1B 6B 01 00 17 1B 06 01 1B 2A 72 42 00 00 17 17 1B 1E 45 00 00 00 00 00 00 00 00 00 61 17", 25},
      // a dot feed of 23 and a position of 23, whose operands read as an ETB
      // and a probe, then "b" and an ETB
      {tools::EmulatedPrinter::Vuva, "1B 49 17 1B 1D 41 17 00 62 17", 1},
      // GS a 255, GS I A, "ab", counter arm, counter request
      {tools::EmulatedPrinter::EscPos, "1D 61 FF 1D 49 41 61 62 1B 1D 03 03 00 00 1B 1D 03 01 00 00", 2},
      // An ETB is print data to an ESC/POS printer.
      {tools::EmulatedPrinter::EscPos, "61 17 62 1B 1D 03 01 00 00", 3},
      // status request, identification, block begin, "abcd", block end
      {tools::EmulatedPrinter::Portable, "10 04 04 1B 1D 1B 1C 15 05 00 00 61 62 63 64 1B 1C 15 06 00 00", 4},
  };
  for (const auto& c : cases) {
    const EmulatorBytes stream = hex(c.stream);
    Bench whole(of(c.printer));
    whole.feed(whole.connect(), stream);
    Bench bytewise(of(c.printer));
    const auto link = bytewise.connect();
    for (std::uint8_t byte : stream) bytewise.feed(link, {byte});
    EXPECT_EQ(whole.model.printedBytes(), c.printed) << c.stream;
    EXPECT_EQ(bytewise.model.printedBytes(), c.printed) << c.stream;
    EXPECT_EQ(whole.take(), bytewise.take()) << c.stream;
    EXPECT_EQ(whole.model.linkBytes().at(0), stream);
  }
}

TEST(PrinterModel, EscPosCounterReplyComesAfterTheLatencyAndStatusMeanwhile) {
  Bench b(of(tools::EmulatedPrinter::EscPos, 300ms));
  const auto link = b.connect();
  EXPECT_TRUE(b.take().empty());  // no greeting
  b.feed(link, hex("1B 1D 03 04 00 00 1B 1D 03 02 00 00 1B 1D 03 03 00 00 6A 6F 62 1B 1D 03 04 00 00 "
                   "1B 1D 03 01 00 00"));
  EXPECT_TRUE(b.take().empty());
  b.feed(link, hex("1D 61 FF"));
  EXPECT_EQ(b.take(), std::vector<EmulatorBytes>{hex("14 00 00 00")});
  b.model.setCoverOpen(true);  // on every change once GS a asked
  EXPECT_EQ(b.take(), std::vector<EmulatorBytes>{hex("3C 00 00 00")});
  b.model.setCoverOpen(false);
  b.take();
  b.pass(300ms);
  EXPECT_EQ(b.take(), std::vector<EmulatorBytes>{hex("1B 1D 03 01 00 00 01 00")});
}

TEST(PrinterModel, PortableBlockAnswerWaitsForThePrintAndForOnline) {
  Bench b(of(tools::EmulatedPrinter::Portable, 200ms));
  const auto link = b.connect();
  b.model.setPaperEmpty(true);
  b.feed(link, hex("10 04 04"));
  EXPECT_EQ(b.take(), std::vector<EmulatorBytes>{hex("01")});
  b.feed(link, hex("1B 1C 15 05 00 00 70 1B 1C 15 06 00 00"));
  b.pass(1s);
  EXPECT_TRUE(b.take().empty());  // printed, but out of paper
  b.model.setPaperEmpty(false);
  EXPECT_EQ(b.take(), std::vector<EmulatorBytes>{hex("26")});
}

TEST(PrinterModel, DelayedRepliesKeepTheirOrder) {
  Bench b(of(tools::EmulatedPrinter::Portable));
  const auto link = b.connect();
  b.model.setReplyDelay(100ms);
  b.feed(link, hex("10 04 04"));
  b.model.setReplyDelay(0ms);
  b.model.setCoverOpen(true);
  b.feed(link, hex("10 04 04"));
  EXPECT_TRUE(b.take().empty());  // the second may not overtake the first
  b.pass(100ms);
  EXPECT_EQ(b.take(), (std::vector<EmulatorBytes>{hex("00"), hex("02")}));
}

TEST(PrinterModel, StatusPortAnswersOncePerLink) {
  Bench b(of(tools::EmulatedPrinter::Vuva));
  const auto link = b.connect(PrinterModel::Channel::StatusPort);
  EXPECT_EQ(b.model.openLinks(), 1);
  EmulatorBytes request(51, 0x00);
  request[0] = 0x32;
  b.feed(link, request);
  b.feed(link, request);
  EXPECT_EQ(b.take(), std::vector<EmulatorBytes>{hex("23 86 00 00 00 00 00 00 00")});
  EXPECT_EQ(b.model.statusPortRequests(), 1U);
  b.model.disconnect(link);
  EXPECT_EQ(b.model.openLinks(), 0);
  EXPECT_TRUE(b.model.linkBytes().empty());  // status links keep no record
}

TEST(PrinterModel, ModelAnswerOnlyForTheModelQuery) {
  auto settings = of(tools::EmulatedPrinter::Vuva);
  settings.address = "10.1.2.3";
  settings.interfaceName = "DOR100LAN";
  Bench b(settings);
  const EmulatorBytes query = hex("56 55 56 5F 4F 56 41 44 45 00 00 00 00 00 00 00 52 51 31 2E 30 2E 30 00 00 1C 64 31");
  EmulatorBytes other = query;
  other[17] = 'S';
  EXPECT_FALSE(b.model.answerDatagram(other.data(), other.size()));
  EXPECT_FALSE(b.model.answerDatagram(query.data(), query.size() - 1));
  const auto answer = b.model.answerDatagram(query.data(), query.size());
  ASSERT_TRUE(answer);
  ASSERT_GE(answer->size(), 256U);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer->data() + 36)), "DOR100LAN");
  EXPECT_EQ(EmulatorBytes(answer->begin() + 78, answer->begin() + 84), hex("00 11 62 01 02 03"));
  EXPECT_EQ(EmulatorBytes(answer->begin() + 88, answer->begin() + 92), hex("0A 01 02 03"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer->data() + 204)), "RAD143 (RAD_O-001)");
  EXPECT_EQ(b.model.modelQueries(), 1U);
}

TEST(PrinterModel, ResetAfterBytesDropsTheLinkAtTheLimit) {
  Bench b(of(tools::EmulatedPrinter::Vuva));
  const auto link = b.connect();
  b.model.setCloseAfterBytes(5);
  EXPECT_TRUE(b.feed(link, hex("61 62 63")));
  EXPECT_FALSE(b.feed(link, hex("64 65 66 67")));
  EXPECT_EQ(b.model.linkBytes().at(0), hex("61 62 63 64 65"));
  EXPECT_EQ(b.model.receivedBytes(), 5U);
}

}  // namespace
