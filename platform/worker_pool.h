#pragma once
// The elastic worker pool behind the global concurrent queue and the serial
// queues. A closure handed to it starts at once on an idle worker, or on a
// new worker when none is idle; idle workers retire after a while.

#include <chrono>
#include <cstddef>

#include "platform/closure.h"

namespace platform {

// How many workers the pool has now.
struct DispatchPoolStats {
  std::size_t workers = 0;  // threads alive
  std::size_t idle = 0;     // of them, waiting for work
  std::size_t spinning = 0;  // of them, in the short spin before they sleep
};
DispatchPoolStats dispatchPoolStats();
// How long (real time) a worker stays idle before it retires; 10 s by
// default. Housekeeping only: it does not go through the platform clock, so
// idle workers never count as clock waiters.
void setDispatchPoolIdleTimeout(std::chrono::milliseconds timeout);

namespace detail {
// Runs work on a pool thread (used by the queues, which add their own
// bookkeeping around it).
void submitToWorkerPool(Closure work);
// Called by a closure of the concurrent queue when all that is left of it is
// the runtime's own bookkeeping: its worker counts as idle from now on.
void markCurrentWorkerFree();
}  // namespace detail

}  // namespace platform
