/*
 * Builds the tab stop command from a list of positions in any order, with duplicates allowed. The
 * positions pass through a bit set, which is read back from the lowest bit up, and the families
 * differ only in how many stops they let through. The public list builder uses the same routine,
 * so it yields the bytes the command carries.
 */
#include "printer/commands/tab_position_command.h"

#include <array>
#include <bit>
#include <cstdint>

#include "printer/commands/command_values.h"
#include "printer/commands/generic.h"

namespace printer {

namespace {

// Appends the valid stops of positions to out. A set of the 255 possible
// stops, as four 64-bit words, sorts and deduplicates in one pass.
void appendValidPositions(Bytes& out, const std::vector<std::int64_t>& positions, std::int32_t maxNumberOfPositions) {
  std::array<std::uint64_t, 4> stops{};
  for (const std::int64_t position : positions) {
    // Positions out of range are moved, not dropped: 0 becomes 1 and 300 becomes 255. This also
    // keeps the word index below 4.
    const auto stop = static_cast<unsigned>(clampValue(position, 1, 255));
    stops[stop / 64] |= std::uint64_t{1} << (stop % 64);
  }
  std::int32_t left = maxNumberOfPositions;
  for (unsigned word = 0; word < stops.size(); ++word) {
    // Clearing the lowest set bit each time gives ascending stops: bit 6 of word 1 is 64 + 6 = 70.
    // The count left spans all words, so the largest stops are cut.
    for (std::uint64_t bits = stops[word]; bits != 0 && left > 0; bits &= bits - 1, --left) {
      out.push_back(static_cast<std::uint8_t>(word * 64 + static_cast<unsigned>(std::countr_zero(bits))));
    }
  }
}

// ESC D n1 ... nk NUL
void appendStops(Bytes& buffer, const std::vector<std::int64_t>& positions, std::int32_t maxNumberOfPositions) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x44});
  appendValidPositions(buffer, positions, maxNumberOfPositions);
  // The list has no length byte, so NUL ends it; a stop is at least 1 and cannot be mistaken for
  // it.
  SCBGeneric::appendByte(buffer, 0x00);
}

}  // namespace

Bytes SCBHorizontalTabPosition::createValidPositions(const std::vector<std::int64_t>& positions,
                                                     std::int32_t maxNumberOfPositions) {
  Bytes valid;
  appendValidPositions(valid, positions, maxNumberOfPositions);
  return valid;
}

void SCBHorizontalTabPosition::appendVuva(Bytes& buffer, const std::vector<std::int64_t>& positions) {
  appendStops(buffer, positions, MAX_NUMBER_OF_POSITIONS_VUVALINE);
}

void SCBHorizontalTabPosition::appendVuvaGraphic(Bytes& /*buffer*/, const std::vector<std::int64_t>& /*positions*/) {}

void SCBHorizontalTabPosition::appendEscPos(Bytes& buffer, const std::vector<std::int64_t>& positions) {
  appendStops(buffer, positions, MAX_NUMBER_OF_POSITIONS_ESCPOS);
}

void SCBHorizontalTabPosition::appendEscPosMobile(Bytes& /*buffer*/, const std::vector<std::int64_t>& /*positions*/) {}

void SCBHorizontalTabPosition::appendVuvaDotImpact(Bytes& buffer, const std::vector<std::int64_t>& positions) {
  appendStops(buffer, positions, MAX_NUMBER_OF_POSITIONS_VUVADOT);
}

}  // namespace printer
