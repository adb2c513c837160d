#pragma once
// Horizontal tab stops, as column positions of 1 to 255.

#include <cstdint>
#include <vector>

#include "printer/commands/types.h"

namespace printer {

// The most tab stops that each printer family takes.
inline constexpr std::int32_t MAX_NUMBER_OF_POSITIONS_VUVALINE = 16;
inline constexpr std::int32_t MAX_NUMBER_OF_POSITIONS_VUVADOT = 32;
inline constexpr std::int32_t MAX_NUMBER_OF_POSITIONS_ESCPOS = 32;

// Every form sends the valid stops of the positions; an empty list clears
// all stops.
class SCBHorizontalTabPosition {
 public:
  static void appendVuva(Bytes& buffer, const std::vector<std::int64_t>& positions);
  static void appendVuvaGraphic(Bytes& buffer, const std::vector<std::int64_t>& positions);  // nothing
  static void appendEscPos(Bytes& buffer, const std::vector<std::int64_t>& positions);
  static void appendEscPosMobile(Bytes& buffer, const std::vector<std::int64_t>& positions);  // nothing
  static void appendVuvaDotImpact(Bytes& buffer, const std::vector<std::int64_t>& positions);

  // The stops as the printer takes them, one byte each: every position held
  // to 1..255, each value once, ascending, and at most maxNumberOfPositions
  // of them (the smallest).
  static Bytes createValidPositions(const std::vector<std::int64_t>& positions, std::int32_t maxNumberOfPositions);
};

}  // namespace printer
