// The process's random source: its bounds, a seed that repeats a run, and
// callers on many threads at once.

#include "platform/random.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

TEST(Random, StaysBelowItsBoundAndASeedRepeatsIt) {
  platform::seedRandom(7);
  std::vector<std::uint32_t> first;
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 20000; ++i) {
    first.push_back(platform::randomBelow(300));
    EXPECT_LT(first.back(), 300U);
    seen.insert(first.back());
  }
  // Every value comes up in a run this long.
  EXPECT_EQ(seen.size(), 300U);
  platform::seedRandom(7);
  for (std::uint32_t expected : first) ASSERT_EQ(platform::randomBelow(300), expected);
  EXPECT_EQ(platform::randomBelow(0), 0U);
  EXPECT_EQ(platform::randomBelow(1), 0U);
}

TEST(Random, ManyThreadsShareIt) {
  std::vector<std::thread> threads;
  std::vector<std::uint32_t> largest(8, 0);
  for (std::size_t t = 0; t < largest.size(); ++t) {
    threads.emplace_back([&largest, t] {
      for (int i = 0; i < 1000; ++i) largest[t] = std::max(largest[t], platform::randomBelow(10));
    });
  }
  for (auto& th : threads) th.join();
  for (std::uint32_t l : largest) EXPECT_EQ(l, 9U);
}

}  // namespace
