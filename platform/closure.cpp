/*
 * Runs handed-over work behind a catch-all, and words the log lines for its exceptions and for
 * misuse of the runtime. Where NDEBUG is not defined, a misuse report also aborts.
 */
#include "platform/closure.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/log.h"

namespace platform {

bool invokeGuarded(std::string_view context, const Closure& work) noexcept {
  try {
    // An empty closure counts as success.
    if (work) work();
    return true;
  } catch (const std::exception& e) {
    // Building or logging the line can throw too, and an exception leaving a noexcept function
    // would end the process.
    try {
      std::string line = "Uncaught exception in ";
      line.append(context).append(": ").append(e.what());
      log(line);
    } catch (...) {
    }
  } catch (...) {
    try {
      std::string line = "Uncaught exception in ";
      line.append(context).append(": unknown exception");
      log(line);
    } catch (...) {
    }
  }
  return false;
}

void reportProgrammingError(std::string_view text) {
  std::string line = "Programming error: ";
  line.append(text);
  log(line);
#ifndef NDEBUG
  // Said once more on standard error, whatever the log sink, since the
  // process ends here.
  std::fprintf(stderr, "%s\n", line.c_str());
  std::abort();
#endif
}

}  // namespace platform
