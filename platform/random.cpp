/*
 * Draws numbers from one process-wide engine, made on first use, whose mutex is held for each draw
 * or reseed.
 */
#include "platform/random.h"

#include <mutex>
#include <random>

namespace platform {

namespace {

struct Source {
  std::mutex mutex;
  std::mt19937_64 engine{std::random_device{}()};
};

Source& source() {
  static Source s;
  return s;
}

}  // namespace

std::uint32_t randomBelow(std::uint32_t bound) {
  // Zero must leave here, as bound - 1 would wrap to 4294967295.
  if (bound == 0) return 0;
  Source& s = source();
  std::lock_guard<std::mutex> g(s.mutex);
  return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(s.engine);
}

void seedRandom(std::uint64_t seed) {
  Source& s = source();
  std::lock_guard<std::mutex> g(s.mutex);
  s.engine.seed(seed);
}

}  // namespace platform
