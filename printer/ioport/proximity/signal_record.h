#pragma once
// The signal record of one proximity dongle and its smoothing: a window of
// the latest N raw strengths, the window maxima and the smoothed values
// reported. A smoothed value is the window maximum, except that a jump of 3
// or more from the last one is held back (the last value is kept) when some
// earlier output stayed within 2 of the window maximum that followed it.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/clock.h"
#include "printer/ioport/proximity/queue.h"

namespace printer {

struct SignalRecord {
  // The capacity in force when the record was made.
  explicit SignalRecord(std::uint64_t capacity, std::int32_t firstRaw, platform::TimePoint now);

  Queue<std::int32_t> rawRSSI;     // "Raw RSSI"
  Queue<std::int32_t> maxRSSI;     // "Max RSSI"
  Queue<std::int32_t> outputRSSI;  // "Output RSSI"
  platform::TimePoint lastUpdate;  // "Last Update"

  // A later raw value at now: the smoothed value once the raw window holds
  // samplingNumber values (the fullness tests use the N in force now).
  std::optional<std::int32_t> add(std::int32_t raw, std::uint64_t samplingNumber, platform::TimePoint now);
};

}  // namespace printer
