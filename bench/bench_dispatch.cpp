// Dispatch costs on an idle pool: a round trip (post a closure inside a
// group and wait for the group), and the time from posting a closure until
// it starts on a worker.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/dispatch.h"
#include "platform/dispatch_group.h"
#include "platform/semaphore.h"

namespace {

using platform::DispatchGroup;
using platform::DispatchQueue;

// Makes sure a worker exists and is idle before measuring.
void warmUp() {
  auto group = std::make_shared<DispatchGroup>();
  DispatchQueue::global()->async(group, [] {});
  group->wait();
  while (platform::dispatchPoolStats().idle == 0) std::this_thread::yield();
}

void BM_AsyncGroupWaitRoundTrip(benchmark::State& state) {
  warmUp();
  auto queue = DispatchQueue::global();
  for (auto _ : state) {
    auto group = std::make_shared<DispatchGroup>();
    queue->async(group, [] {});
    group->wait();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AsyncGroupWaitRoundTrip)->Iterations(100000)->Unit(benchmark::kMicrosecond);

void BM_SerialQueueRoundTrip(benchmark::State& state) {
  warmUp();
  auto queue = DispatchQueue::createSerial("bench.serial");
  for (auto _ : state) {
    auto group = std::make_shared<DispatchGroup>();
    queue->async(group, [] {});
    group->wait();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SerialQueueRoundTrip)->Iterations(100000)->Unit(benchmark::kMicrosecond);

// Manual time: from just before async() to the first line of the closure.
// Argument 0: the worker has just gone idle (it is still in its short spin);
// argument 1: it has been idle for 2 ms and sleeps on its condition.
void BM_IdlePoolStartLatency(benchmark::State& state) {
  warmUp();
  const bool asleep = state.range(0) == 1;
  auto queue = DispatchQueue::global();
  std::atomic<std::int64_t> startedAt{0};
  platform::Semaphore done(0);
  for (auto _ : state) {
    while (platform::dispatchPoolStats().idle == 0) std::this_thread::yield();
    if (asleep) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    startedAt.store(0, std::memory_order_relaxed);
    auto posted = std::chrono::steady_clock::now();
    queue->async([&] {
      startedAt.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_release);
      done.signal();
    });
    // A blocking wait: a spinning poster would keep the worker it woke off
    // its own CPU.
    done.wait();
    std::int64_t at = startedAt.load(std::memory_order_acquire);
    auto started = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(at));
    state.SetIterationTime(std::chrono::duration<double>(started - posted).count());
  }
}
BENCHMARK(BM_IdlePoolStartLatency)->Arg(0)->Iterations(20000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdlePoolStartLatency)->Arg(1)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
