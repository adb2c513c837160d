/*
 * Performs a blocking GET through a libcurl multi handle, which lets the wait be cut into slices
 * with the deadlines checked between them. For each hop httpGet makes a new Exchange and new
 * handles; libcurl fills the Exchange through its callbacks while the inner loop drives the
 * transfer. Then the result, status and redirect target are read, and the outer loop returns or
 * goes on to the next address. The end of the whole read is fixed once, so redirects share it,
 * while the time to connect starts anew for each hop.
 */
#include "bridge/http_reader.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string_view>

namespace bridge {

namespace {

// How long one wait for the sockets lasts at most, so that the deadlines,
// which follow the platform clock, are looked at often enough.
constexpr long kPollSliceMs = 50;

// The global set-up must be done before the first handle is made; call_once makes other threads
// wait until it is.
void initialiseCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Just the characters of url are folded, so the prefixes must be given in lower case.
bool isHttpUrl(std::string_view url) {
  const auto startsWith = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// One request and its answer.
struct Exchange {
  std::vector<std::uint8_t> body;
  std::size_t maxBytes = 0;
  bool tooLarge = false;
  bool connected = false;

  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* e = static_cast<Exchange*>(self);
    const std::size_t length = size * count;
    // The body never holds more than maxBytes, so this subtraction cannot wrap, whereas adding the
    // sizes could. With a limit of 10 and 8 bytes held, 2 more are taken and 3 end the transfer.
    if (length > e->maxBytes - e->body.size()) {
      e->tooLarge = true;
      return 0;  // ends the transfer
    }
    e->body.insert(e->body.end(), data, data + length);
    return length;
  }

  // libcurl calls this when the connection is ready and the request is about to be sent, so the
  // connect time-out also covers the name lookup and the TLS handshake.
  static int onConnected(void* self, char*, char*, int, int) {
    static_cast<Exchange*>(self)->connected = true;
    return CURL_PREREQFUNC_OK;
  }
};

HttpResult failure(HttpProblem problem, long status = 0, std::string detail = {}) {
  HttpResult r;
  r.problem = problem;
  r.status = status;
  r.detail = std::move(detail);
  return r;
}

}  // namespace

HttpResult httpGet(const std::string& url, const HttpLimits& limits, platform::TimePoint deadline) {
  initialiseCurl();
  const platform::TimePoint endOfRead = std::min(deadline, platform::deadlineAfter(limits.totalTimeout));
  std::string target = url;
  for (int redirects = 0;; ++redirects) {
    // Destroyed last, after multi and then easy, so the callbacks' target outlives both handles.
    // Once easy has been added to multi, each way out removes it again first.
    Exchange exchange;
    exchange.maxBytes = limits.maxBytes;
    const std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
    const std::unique_ptr<CURLM, MultiCleanup> multi(curl_multi_init());
    if (!easy || !multi) return failure(HttpProblem::Failed, 0, "no transfer handle");
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, target.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // followed here, to check each one
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Exchange::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Exchange::onConnected);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &exchange);
    // Ends the transfer early when the server announces a larger body; one without an announced
    // length is caught in onBody.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    curl_multi_add_handle(multi.get(), e);

    const platform::TimePoint endOfConnect = std::min(endOfRead, platform::deadlineAfter(limits.connectTimeout));
    for (;;) {
      int running = 0;
      const CURLMcode step = curl_multi_perform(multi.get(), &running);
      if (step != CURLM_OK) {
        curl_multi_remove_handle(multi.get(), e);
        return failure(HttpProblem::Failed, 0, curl_multi_strerror(step));
      }
      // Looked at before the deadlines, so a transfer that has just finished is not reported as
      // timed out.
      if (running == 0) break;
      const platform::TimePoint now = platform::now();
      if (!exchange.connected && now >= endOfConnect) {
        curl_multi_remove_handle(multi.get(), e);
        return failure(HttpProblem::ConnectTimedOut);
      }
      if (now >= endOfRead) {
        curl_multi_remove_handle(multi.get(), e);
        return failure(HttpProblem::TimedOut);
      }
      const platform::TimePoint next = exchange.connected ? endOfRead : std::min(endOfConnect, endOfRead);
      // The cast rounds down, and the added 1 keeps the wait from becoming zero: 0.4 ms left waits
      // 1 ms instead of spinning. With 1200 ms left the slice of 50 ms applies.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
      curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(std::min<long long>(left, kPollSliceMs)), nullptr);
    }

    CURLcode result = CURLE_OK;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left))
      if (message->msg == CURLMSG_DONE) result = message->data.result;
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location);
    // Copied because the string belongs to the easy handle, which is gone by the next hop.
    const std::string next = location != nullptr ? location : "";
    curl_multi_remove_handle(multi.get(), e);

    // Comes before the general check, since a transfer ended by onBody shows up in result as a
    // mere write error.
    if (exchange.tooLarge || result == CURLE_FILESIZE_EXCEEDED) return failure(HttpProblem::TooLarge, status);
    if (result != CURLE_OK) return failure(HttpProblem::Failed, status, curl_easy_strerror(result));
    // A 3xx answer that names no target, such as 304, falls through and is reported as a status
    // failure.
    if (status >= 300 && status < 400 && !next.empty()) {
      if (!isHttpUrl(next)) return failure(HttpProblem::RedirectRefused, status);
      // With a limit of 5 the first five redirects are followed and the sixth such answer fails.
      if (redirects >= limits.maxRedirects) return failure(HttpProblem::TooManyRedirects, status);
      target = next;
      continue;
    }
    if (status < 200 || status >= 300) return failure(HttpProblem::Status, status);
    HttpResult ok;
    ok.body = std::move(exchange.body);
    ok.status = status;
    return ok;
  }
}

}  // namespace bridge
