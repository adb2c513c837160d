/*
 * Checks how lists of horizontal tab stops become printer bytes. createValidPositions is tested by
 * itself, with hand-made rows and against a sorted set on random lists. The family forms are then
 * tested for the command they build around such stops: 1B 44, the stops in ascending order, 00.
 * The forms that print tabs differ in their limit of 16 or 32 stops, while VuvaGraphic and
 * EscPosMobile must append nothing.
 */
#include "printer/commands/tab_position_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/printer/commands/encoder_cases.h"

namespace {

using printer::Bytes;
using printer::MAX_NUMBER_OF_POSITIONS_ESCPOS;
using printer::MAX_NUMBER_OF_POSITIONS_VUVADOT;
using printer::MAX_NUMBER_OF_POSITIONS_VUVALINE;
using printer::SCBHorizontalTabPosition;
using tests::expectCases;
using tests::hex;
using tests::toHex;
using Positions = std::vector<std::int64_t>;

// Both ends are included, so range(1, 20) has 20 stops; a from above to gives an empty list.
Positions range(std::int64_t from, std::int64_t to) {
  Positions p;
  for (std::int64_t i = from; i <= to; ++i) p.push_back(i);
  return p;
}

// Each stop is narrowed to one byte, so both ends must stay within 0..255. stopsHex(1, 16) gives
// the bytes 01 to 10 in hex.
std::string stopsHex(std::int64_t from, std::int64_t to) {
  Positions p = range(from, to);
  return toHex(Bytes(p.begin(), p.end()));
}

TEST(SCBHorizontalTabPosition, Limits) {
  EXPECT_EQ(MAX_NUMBER_OF_POSITIONS_VUVALINE, 16);
  EXPECT_EQ(MAX_NUMBER_OF_POSITIONS_VUVADOT, 32);
  EXPECT_EQ(MAX_NUMBER_OF_POSITIONS_ESCPOS, 32);
}

TEST(SCBHorizontalTabPosition, CreateValidPositionsClampsDeduplicatesSortsAndKeepsTheSmallest) {
  struct Row {
    const char* label;
    Positions positions;
    std::int32_t max;
    const char* bytes;
  };
  // The second row traced: 0 and -3 clamp to 1, 300 clamps to 255 and the two 8s merge, which
  // leaves 1, 8, 16, 255. The limit applies after merging and sorting, so 5, 5, 5, 4, 4, 3 with
  // limit 2 gives 3 and 4.
  const std::vector<Row> rows = {
      {"empty", {}, 16, ""},
      {"clamped, merged, sorted", {0, 300, 8, 8, -3, 16}, 16, "01 08 10 FF"},
      {"ends of the range", {1, 255, 256, INT64_MAX, INT64_MIN}, 16, "01 FF"},
      {"descending input", {40, 30, 20, 10}, 16, "0A 14 1E 28"},
      {"duplicates do not use up the limit", {5, 5, 5, 4, 4, 3}, 2, "03 04"},
      {"values clamped to one stop count once", {-1, 0, 1, 2}, 2, "01 02"},
      {"the smallest are kept, not the first given", {200, 100, 50, 25}, 2, "19 32"},
      {"exactly the limit", {3, 2, 1}, 3, "01 02 03"},
      {"limit 0", {1, 2}, 0, ""},
      {"negative limit", {1, 2}, -5, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(toHex(SCBHorizontalTabPosition::createValidPositions(row.positions, row.max)), toHex(hex(row.bytes)));
  }
}

TEST(SCBHorizontalTabPosition, CreateValidPositionsAgreesWithASortedSetOnRandomLists) {
  // The fixed seed makes a failing round repeatable with the same standard library. Values from
  // -20 to 280 pass both clamp ends, and lists of up to 80 can overrun either limit.
  std::mt19937_64 random(4);
  std::uniform_int_distribution<std::int64_t> value(-20, 280);
  std::uniform_int_distribution<int> length(0, 80);
  for (int round = 0; round < 300; ++round) {
    Positions positions(static_cast<std::size_t>(length(random)));
    for (auto& p : positions) p = value(random);
    const std::int32_t max = round % 3 == 0 ? MAX_NUMBER_OF_POSITIONS_VUVALINE : MAX_NUMBER_OF_POSITIONS_ESCPOS;
    std::set<std::int64_t> set;
    for (const auto p : positions) set.insert(std::clamp<std::int64_t>(p, 1, 255));
    Bytes expected;
    for (const auto p : set) {
      // The set runs in ascending order, so stopping at the limit keeps the smallest stops.
      if (expected.size() == static_cast<std::size_t>(max)) break;
      expected.push_back(static_cast<std::uint8_t>(p));
    }
    ASSERT_EQ(toHex(SCBHorizontalTabPosition::createValidPositions(positions, max)), toHex(expected)) << round;
  }
}

TEST(SCBHorizontalTabPosition, FormsSendAtMostTheirFamilysStops) {
  // Twenty stops lie between the limits of 16 and 32 and forty lie above both, so the rows show
  // which limit a form uses.
  const Positions twenty = range(1, 20);
  const Positions forty = range(1, 40);
  expectCases({
      {"Vuva example", [](Bytes& b) { SCBHorizontalTabPosition::appendVuva(b, {0, 300, 8, 8, -3, 16}); },
       "1B 44 01 08 10 FF 00"},
      {"Vuva twenty", [=](Bytes& b) { SCBHorizontalTabPosition::appendVuva(b, twenty); },
       "1B 44 " + stopsHex(1, 16) + " 00"},
      {"EscPos twenty", [=](Bytes& b) { SCBHorizontalTabPosition::appendEscPos(b, twenty); },
       "1B 44 " + stopsHex(1, 20) + " 00"},
      {"EscPos forty", [=](Bytes& b) { SCBHorizontalTabPosition::appendEscPos(b, forty); },
       "1B 44 " + stopsHex(1, 32) + " 00"},
      {"VuvaDotImpact forty", [=](Bytes& b) { SCBHorizontalTabPosition::appendVuvaDotImpact(b, forty); },
       "1B 44 " + stopsHex(1, 32) + " 00"},
      {"Vuva empty", [](Bytes& b) { SCBHorizontalTabPosition::appendVuva(b, {}); }, "1B 44 00"},
      {"EscPos empty", [](Bytes& b) { SCBHorizontalTabPosition::appendEscPos(b, {}); }, "1B 44 00"},
      {"VuvaDotImpact empty", [](Bytes& b) { SCBHorizontalTabPosition::appendVuvaDotImpact(b, {}); }, "1B 44 00"},
      {"VuvaGraphic", [=](Bytes& b) { SCBHorizontalTabPosition::appendVuvaGraphic(b, twenty); }, ""},
      {"VuvaGraphic empty", [](Bytes& b) { SCBHorizontalTabPosition::appendVuvaGraphic(b, {}); }, ""},
      {"EscPosMobile", [=](Bytes& b) { SCBHorizontalTabPosition::appendEscPosMobile(b, twenty); }, ""},
      {"EscPosMobile empty", [](Bytes& b) { SCBHorizontalTabPosition::appendEscPosMobile(b, {}); }, ""},
  });
}

}  // namespace
