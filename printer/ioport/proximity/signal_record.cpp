/*
 * Turns raw signal strengths into smoothed ones by passing each value through three queues in
 * turn. The raw window yields a maximum, and that maximum is weighed against earlier outputs and
 * maxima to decide what is reported. The new maximum is queued last, so the decision compares it
 * only with older history.
 */
#include "printer/ioport/proximity/signal_record.h"

#include <algorithm>
#include <cstdlib>

namespace printer {

SignalRecord::SignalRecord(std::uint64_t capacity, std::int32_t firstRaw, platform::TimePoint now)
    : rawRSSI(capacity), maxRSSI(capacity), outputRSSI(capacity), lastUpdate(now) {
  rawRSSI.enqueue(firstRaw);
}

std::optional<std::int32_t> SignalRecord::add(std::int32_t raw, std::uint64_t samplingNumber, platform::TimePoint now) {
  lastUpdate = now;
  const std::optional<std::int32_t> largest = rawRSSI.enqueueAndRead(raw, [&](const auto& window) {
    if (window.empty() || window.size() < samplingNumber) return std::optional<std::int32_t>();
    std::int32_t m = window[0];
    for (std::size_t i = 1; i < window.size(); ++i) m = std::max(m, window[i]);
    return std::optional<std::int32_t>(m);
  });
  if (!largest) return std::nullopt;
  const std::int32_t m = *largest;
  // Decided on the windows as they were before this value.
  const std::int32_t out = outputRSSI.enqueueDecided([&](const auto& outputs) {
    if (outputs.empty() || outputs.size() < samplingNumber) return m;
    const std::int32_t last = outputs.back();
    if (std::abs(last - m) < 3) return m;
    return maxRSSI.withElements([&](const auto& maxima) {
      // Pairs each maximum with the output one place before it, newest first; index 0 has no
      // earlier output and is left out. With last -60 and m -50, one pair within 2 keeps -60,
      // otherwise -50 goes out.
      for (std::size_t i = maxima.size(); i-- > 1;) {
        if (i - 1 < outputs.size() && std::abs(outputs[i - 1] - maxima[i]) <= 2) return last;
      }
      return m;
    });
  });
  maxRSSI.enqueue(m);
  return out;
}

}  // namespace printer
