/*
 * Pins the exact bytes that the line feed and dot feed encoders append for each printer family.
 * Each row pairs one count with the hex expected per family, and expectCases runs the encoders on
 * a buffer that already holds a marker byte. An empty expected string means that nothing may be
 * added. The rows gather around the limits where counts are clamped, out to both ends of the
 * 64-bit range.
 */
#include "printer/commands/feed_commands.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/printer/commands/encoder_cases.h"

namespace {

using printer::Bytes;
using printer::SCBLineFeed;
using printer::SCBUnitFeed;
using tests::expectCases;

// Without a count the feed is the single byte 0A; the counted overloads use a longer command even
// for one line.
TEST(SCBLineFeed, OneLine) {
  expectCases({
      {"Vuva", [](Bytes& b) { SCBLineFeed::appendVuva(b); }, "0A"},
      {"EscPos", [](Bytes& b) { SCBLineFeed::appendEscPos(b); }, "0A"},
      {"VuvaGraphic", [](Bytes& b) { SCBLineFeed::appendVuvaGraphic(b); }, ""},
  });
}

TEST(SCBLineFeed, LinesByCount) {
  struct Row {
    std::int64_t line;
    const char* vuva;    // 0..127, nothing for 0
    const char* escPos;  // 0..255, 0 sent too
  };
  // Counts are clamped before they become a byte: 256 cut to its low byte would be 00 and -5 would
  // be FB, but FF and 00 are expected. Vuva stops at 7F already, so 128 differs between the
  // families.
  for (const Row row : {Row{0, "", "1B 64 00"}, Row{1, "1B 61 01", "1B 64 01"}, Row{127, "1B 61 7F", "1B 64 7F"},
                        Row{128, "1B 61 7F", "1B 64 80"}, Row{200, "1B 61 7F", "1B 64 C8"},
                        Row{255, "1B 61 7F", "1B 64 FF"}, Row{256, "1B 61 7F", "1B 64 FF"}, Row{-5, "", "1B 64 00"},
                        Row{INT64_MIN, "", "1B 64 00"}, Row{INT64_MAX, "1B 61 7F", "1B 64 FF"}}) {
    // The labels are the same for every row, so the trace supplies the count that failed.
    SCOPED_TRACE(row.line);
    expectCases({
        {"Vuva", [=](Bytes& b) { SCBLineFeed::appendVuva(b, row.line); }, row.vuva},
        {"EscPos", [=](Bytes& b) { SCBLineFeed::appendEscPos(b, row.line); }, row.escPos},
        {"VuvaGraphic", [=](Bytes& b) { SCBLineFeed::appendVuvaGraphic(b, row.line); }, ""},
    });
  }
}

TEST(SCBUnitFeed, DotsByFamily) {
  struct Row {
    std::int64_t unit;
    const char* vuva;
    const char* escPos;       // the mobile form too
    const char* vuvaGraphic;  // decimal digits without leading zeros
  };
  // The graphic form spells the number in ASCII digits closed by 00, so 205 is 32 30 35 00. The
  // rows 10, 100 and 205 show that zeros after the first digit are kept. All families hold 300 at
  // 255.
  for (const Row row : {
           Row{0, "", "1B 4A 00", ""},
           Row{-1, "", "1B 4A 00", ""},
           Row{INT64_MIN, "", "1B 4A 00", ""},
           Row{1, "1B 49 01", "1B 4A 01", "1B 2A 72 59 31 00"},
           Row{7, "1B 49 07", "1B 4A 07", "1B 2A 72 59 37 00"},
           Row{10, "1B 49 0A", "1B 4A 0A", "1B 2A 72 59 31 30 00"},
           Row{42, "1B 49 2A", "1B 4A 2A", "1B 2A 72 59 34 32 00"},
           Row{99, "1B 49 63", "1B 4A 63", "1B 2A 72 59 39 39 00"},
           Row{100, "1B 49 64", "1B 4A 64", "1B 2A 72 59 31 30 30 00"},
           Row{205, "1B 49 CD", "1B 4A CD", "1B 2A 72 59 32 30 35 00"},
           Row{255, "1B 49 FF", "1B 4A FF", "1B 2A 72 59 32 35 35 00"},
           Row{300, "1B 49 FF", "1B 4A FF", "1B 2A 72 59 32 35 35 00"},
           Row{INT64_MAX, "1B 49 FF", "1B 4A FF", "1B 2A 72 59 32 35 35 00"},
       }) {
    SCOPED_TRACE(row.unit);
    expectCases({
        {"Vuva", [=](Bytes& b) { SCBUnitFeed::appendVuva(b, row.unit); }, row.vuva},
        {"EscPos", [=](Bytes& b) { SCBUnitFeed::appendEscPos(b, row.unit); }, row.escPos},
        {"EscPosMobile", [=](Bytes& b) { SCBUnitFeed::appendEscPosMobile(b, row.unit); }, row.escPos},
        {"VuvaGraphic", [=](Bytes& b) { SCBUnitFeed::appendVuvaGraphic(b, row.unit); }, row.vuvaGraphic},
    });
  }
}

}  // namespace
