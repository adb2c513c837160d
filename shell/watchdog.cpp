/*
 * A thread waits on a condition variable until the destructor sets the flag or the limit passes,
 * and only the latter ends the process.
 */
#include "shell/watchdog.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/log.h"

namespace shell {

Watchdog::Watchdog(platform::Duration limit)
    : thread_([this, limit] {
        std::unique_lock lock(mutex_);
        if (platform::waitFor(cancelled_, lock, limit, [this] { return stop_; })) return;
        platform::log("Watchdog: the run did not end within " +
                      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()) +
                      " ms; ending it");
        // _Exit does not flush stdio buffers, so output still held there would be lost.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(kExitCode);
      }) {}

Watchdog::~Watchdog() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cancelled_.notify_all();
  thread_.join();
}

}  // namespace shell
