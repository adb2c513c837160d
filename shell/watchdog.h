#pragma once
// Ends a run that hangs: when not cancelled within its time, it logs and
// ends the process at once with exit code 124.

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/clock.h"

namespace shell {

class Watchdog {
 public:
  explicit Watchdog(platform::Duration limit);
  ~Watchdog();  // cancels
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  static constexpr int kExitCode = 124;

 private:
  std::mutex mutex_;
  std::condition_variable cancelled_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace shell
