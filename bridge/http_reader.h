#pragma once
// The whole content of an http or https address, read with libcurl under
// limits: redirects are followed only to http and https and only so many
// times, the connection and the whole read each have a time-out (counted
// on the platform clock), and the body has a largest size.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace bridge {

struct HttpLimits {
  int maxRedirects = 5;
  platform::Duration connectTimeout = std::chrono::seconds(5);  // for each connection
  platform::Duration totalTimeout = std::chrono::seconds(15);   // redirects included
  std::size_t maxBytes = std::size_t{16} << 20;
};

enum class HttpProblem {
  None,
  RedirectRefused,   // a redirect to another scheme than http or https
  TooManyRedirects,
  Status,            // a final status other than 2xx
  TooLarge,
  ConnectTimedOut,
  TimedOut,
  Failed,            // libcurl's reason in `detail`
};

struct HttpResult {
  std::optional<std::vector<std::uint8_t>> body;  // set when the read succeeded
  HttpProblem problem = HttpProblem::None;
  long status = 0;     // the last response's status, 0 when there was none
  std::string detail;  // libcurl's description of a failure
};

// Reads url (http or https) to its end. `deadline` ends the read earlier
// than the total time-out would. Blocks the calling thread; callable from
// several threads at once.
HttpResult httpGet(const std::string& url, const HttpLimits& limits,
                   platform::TimePoint deadline = platform::TimePoint::max());

}  // namespace bridge
