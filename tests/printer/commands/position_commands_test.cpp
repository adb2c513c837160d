/*
 * Compares the absolute position and alignment commands with their exact bytes, running one table
 * of values through each command family. The two treat bad values differently: a position is
 * clamped into range, while an unknown alignment is replaced by 00.
 */
#include "printer/commands/position_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/printer/commands/encoder_cases.h"

namespace {

using printer::Bytes;
using printer::SCBAbsolutePosition;
using printer::SCBAlignment;
using printer::SCBAlignmentPosition;
using tests::expectCases;

// The position is sent low byte first: 300 is 012C hex and goes out as 2C 01. Negative values
// become 0, and 1025 and above become 1024 (00 04).
TEST(SCBAbsolutePosition, SixteenBitsClampedTo1024) {
  struct Row {
    std::int64_t position;
    const char* n;
  };
  for (const Row row : {Row{0, "00 00"}, Row{1, "01 00"}, Row{300, "2C 01"}, Row{1024, "00 04"}, Row{1025, "00 04"},
                        Row{2000, "00 04"}, Row{-1, "00 00"}, Row{INT64_MIN, "00 00"}, Row{INT64_MAX, "00 04"}}) {
    SCOPED_TRACE(row.position);
    const std::string n = row.n;
    expectCases({
        {"Vuva", [=](Bytes& b) { SCBAbsolutePosition::appendVuva(b, row.position); }, "1B 1D 41 " + n},
        {"EscPos", [=](Bytes& b) { SCBAbsolutePosition::appendEscPos(b, row.position); }, "1B 24 " + n},
        {"VuvaGraphic", [=](Bytes& b) { SCBAbsolutePosition::appendVuvaGraphic(b, row.position); }, ""},
    });
  }
}

// Alignments 0 to 2 are sent as the ASCII digits 30 to 32. Nothing is clamped to the nearest one,
// so 3 gives 00 and not 32.
TEST(SCBAlignment, Forms) {
  struct Row {
    std::int64_t position;
    const char* n;
  };
  for (const Row row : {Row{0, "30"}, Row{1, "31"}, Row{2, "32"}, Row{3, "00"}, Row{5, "00"}, Row{-1, "00"},
                        Row{INT64_MIN, "00"}}) {
    const auto position = static_cast<SCBAlignmentPosition>(row.position);
    SCOPED_TRACE(row.position);
    const std::string n = row.n;
    expectCases({
        {"Vuva", [=](Bytes& b) { SCBAlignment::appendVuva(b, position); }, "1B 1D 61 " + n},
        {"EscPos", [=](Bytes& b) { SCBAlignment::appendEscPos(b, position); }, "1B 61 " + n},
        {"VuvaGraphic", [=](Bytes& b) { SCBAlignment::appendVuvaGraphic(b, position); }, ""},
    });
  }
}

}  // namespace
