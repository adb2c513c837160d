#pragma once
// A short busy wait before blocking. A hand-over between threads that
// happens within a few microseconds then costs no sleep and no wake-up
// system call; a longer one falls through to the blocking wait.

#include <chrono>

namespace platform {

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Polls ready() for about budget of real time; true as soon as it holds.
template <typename Ready>
bool spinUntil(Ready&& ready, std::chrono::nanoseconds budget) {
  auto giveUp = std::chrono::steady_clock::now() + budget;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      cpuRelax();
    }
    if (std::chrono::steady_clock::now() >= giveUp) return ready();
  }
}

}  // namespace platform
