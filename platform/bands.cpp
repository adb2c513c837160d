/*
 * Splits a row range into bands, hands all but the first to the global queue and waits on a group
 * for them.
 */
#include "platform/bands.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "platform/dispatch.h"
#include "platform/dispatch_group.h"

namespace platform {

namespace {

// Below this cost the hand-over to the workers costs more than it saves.
constexpr std::int64_t kParallelCost = std::int64_t{1} << 20;
constexpr std::int64_t kBandRows = 16;

}  // namespace

void inBands(std::int64_t rows, std::int64_t cost, const std::function<void(std::int64_t, std::int64_t)>& work) {
  const std::int64_t threads = std::max<std::int64_t>(1, std::thread::hardware_concurrency());
  const std::int64_t bands = std::min(threads, rows / kBandRows);
  if (cost < kParallelCost || bands < 2) {
    if (rows > 0) work(0, rows);
    return;
  }
  auto group = std::make_shared<DispatchGroup>();
  const auto queue = DispatchQueue::global();
  // Neighbouring bands share the boundary rows * b / bands, so no row is lost or done twice: 50
  // rows in 3 bands give 0-16, 16-33 and 33-50.
  for (std::int64_t b = 1; b < bands; ++b)
    queue->async(group, [&work, b, bands, rows] { work(rows * b / bands, rows * (b + 1) / bands); });
  work(0, rows / bands);
  group->wait();
}

}  // namespace platform
