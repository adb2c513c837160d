#pragma once
// Work handed between threads, and the guard that keeps an exception thrown
// by such work from ever reaching std::terminate.

#include <functional>
#include <string_view>

namespace platform {

// A unit of work run on a queue, a run loop or a thread.
using Closure = std::function<void()>;

// Runs work and catches everything it throws; an exception is logged with
// the context ("Uncaught exception in <context>: <what>") and dropped.
// Returns false when the work threw.
bool invokeGuarded(std::string_view context, const Closure& work) noexcept;

// Reports a misuse of the runtime (a deadlocking sync, an unbalanced leave,
// an unlock by a thread that does not hold the lock). The text is logged as
// "Programming error: <text>"; debug builds then abort so that the fault is
// found where it happens. Release builds go on with the safe fallback that
// the caller documents.
void reportProgrammingError(std::string_view text);

}  // namespace platform
