#include "printer/commands/tab_position_command.h"

#include <bitset>
#include <cstdint>

#include "printer/commands/command_values.h"
#include "printer/commands/generic.h"

namespace printer {

namespace {

// ESC D n1 ... nk NUL
void appendStops(Bytes& buffer, const std::vector<std::int64_t>& positions, std::int32_t maxNumberOfPositions) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x44});
  SCBGeneric::appendData(buffer, SCBHorizontalTabPosition::createValidPositions(positions, maxNumberOfPositions));
  SCBGeneric::appendByte(buffer, 0x00);
}

}  // namespace

Bytes SCBHorizontalTabPosition::createValidPositions(const std::vector<std::int64_t>& positions,
                                                     std::int32_t maxNumberOfPositions) {
  // A set of the 255 possible stops sorts and deduplicates in one pass.
  std::bitset<256> stops;
  for (const std::int64_t position : positions) stops.set(static_cast<std::size_t>(clampValue(position, 1, 255)));
  Bytes valid;
  const std::size_t limit = maxNumberOfPositions > 0 ? static_cast<std::size_t>(maxNumberOfPositions) : 0;
  for (std::size_t stop = 1; stop < stops.size() && valid.size() < limit; ++stop) {
    if (stops.test(stop)) valid.push_back(static_cast<std::uint8_t>(stop));
  }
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
