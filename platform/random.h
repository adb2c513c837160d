#pragma once
// The process's one source of random numbers, for pauses that must not fall
// into step with another client's (retries of a request). It is seeded from
// the system's entropy once; a test may seed it to repeat a run.

#include <cstdint>

namespace platform {

// A whole number from 0 to bound - 1 (0 when bound is 0). Safe from any
// thread.
std::uint32_t randomBelow(std::uint32_t bound);

// Restarts the source from a seed of the caller's.
void seedRandom(std::uint64_t seed);

}  // namespace platform
