#include "printer/ioport/proximity/signal_record.h"

#include <algorithm>
#include <cstdlib>

namespace printer {

SignalRecord::SignalRecord(std::uint64_t capacity, std::int32_t firstRaw, platform::TimePoint now)
    : rawRSSI(std::make_shared<Queue<std::int32_t>>(capacity)),
      maxRSSI(std::make_shared<Queue<std::int32_t>>(capacity)),
      outputRSSI(std::make_shared<Queue<std::int32_t>>(capacity)),
      lastUpdate(now) {
  rawRSSI->enqueue(firstRaw);
}

std::optional<std::int32_t> SignalRecord::add(std::int32_t raw, std::uint64_t samplingNumber, platform::TimePoint now) {
  rawRSSI->enqueue(raw);
  lastUpdate = now;
  const std::vector<std::int32_t> window = rawRSSI->queue();
  if (window.size() < samplingNumber || window.empty()) return std::nullopt;
  const std::int32_t m = *std::max_element(window.begin(), window.end());
  std::int32_t out = m;
  const std::vector<std::int32_t> outputs = outputRSSI->queue();
  if (outputs.size() >= samplingNumber && !outputs.empty()) {
    const std::int32_t last = outputs.back();
    if (std::abs(last - m) >= 3) {
      // Compared with the windows as they were before this value.
      const std::vector<std::int32_t> maxima = maxRSSI->queue();
      for (std::size_t i = maxima.size(); i-- > 1;) {
        if (i - 1 < outputs.size() && std::abs(outputs[i - 1] - maxima[i]) <= 2) {
          out = last;
          break;
        }
      }
    }
  }
  maxRSSI->enqueue(m);
  outputRSSI->enqueue(out);
  return out;
}

}  // namespace printer
