/*
 * Wraps non-blocking socket calls so that each wait ends at a deadline on the platform clock.
 * Connecting, sending and receiving try the system call first and, when it would block, wait in
 * waitReady, which polls in short slices. Failures are told apart through errno, with EAGAIN
 * standing for a passed deadline in sends and receives, so nothing may disturb errno between a
 * failure and its check. The caller owns the descriptor; connectWithin with an address alone and
 * gracefulClose are the places that close one.
 */
#include "printer/ioport/lan_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace printer {

namespace {

// The longest single poll. Short slices let waitReady notice when the platform clock has been
// moved past the deadline.
constexpr auto kPollSlice = std::chrono::milliseconds(20);

int sliceMillis(platform::TimePoint deadline) {
  const auto left = deadline - platform::now();
  // A passed deadline gives 0, so poll still looks once without waiting.
  if (left <= platform::Duration::zero()) return 0;
  const auto slice = std::min<platform::Duration>(left, kPollSlice);
  // Round up so that a wait of a few microseconds does not spin.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(slice).count());
}

}  // namespace

int matchLanPortName(const char* portName) {
  if (portName == nullptr) return 0;
  return std::strncmp(portName, "tcp:", 4) == 0 || std::strncmp(portName, "TCP:", 4) == 0 ? 1 : 0;
}

SettingsLetters settingsLetters(const char* settings) {
  SettingsLetters letters;
  if (settings == nullptr) return letters;
  // A lower-case letter counts anywhere in the text, also inside a longer piece: "portable" holds
  // an "a" and so turns keep-alive off.
  letters.keepNagle = std::strchr(settings, 'n') ? 1 : 0;
  letters.keepAlive = std::strchr(settings, 'a') ? 0 : 1;
  return letters;
}

bool setConnectionOptions(int fd, const SettingsLetters& letters) {
  const int one = 1;
  if (!letters.keepNagle && ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) < 0) return false;
  if (letters.keepAlive && ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one) < 0) return false;
  return true;
}

std::optional<sockaddr_in> parseIPv4Address(const char* text, std::uint16_t port) {
  if (text == nullptr) return std::nullopt;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  // Takes dotted decimal only; a host name gives nothing, as no lookup is made.
  if (inet_pton(AF_INET, text, &address.sin_addr) != 1) return std::nullopt;
  return address;
}

// Applies to the whole process, not to one socket.
void ignoreSigpipe() { ::signal(SIGPIPE, SIG_IGN); }

platform::TimePoint deadlineAfter(std::uint32_t timeoutMillis) {
  return platform::now() + std::chrono::milliseconds(timeoutMillis);
}

int waitReady(int fd, short events, platform::TimePoint deadline) {
  // A socket cannot wait on a clock that a test moves by hand: the wait also
  // ends once as much real time has passed as the platform clock had left.
  const auto realEnd = std::chrono::steady_clock::now() + std::max(deadline - platform::now(), platform::Duration{});
  for (;;) {
    pollfd p{fd, events, 0};
    const int wait = sliceMillis(deadline);
    const int r = ::poll(&p, 1, wait);
    // Ready also covers an error or hang-up on the socket; the caller's next socket call brings
    // that out.
    if (r > 0) return 1;
    if (r < 0) {
      // The next slice is measured against the same deadline, so signals do not lengthen the wait.
      if (errno == EINTR) continue;
      return -1;
    }
    if (platform::now() >= deadline || std::chrono::steady_clock::now() >= realEnd) return 0;
  }
}

bool readableNow(int fd) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int r = ::poll(&p, 1, 0);
    if (r < 0 && errno == EINTR) continue;
    // True for a closed connection too, since end of stream is readable; only a receive tells the
    // two apart.
    return r > 0;
  }
}

int connectWithin(const sockaddr_in& address, std::uint32_t timeoutMillis) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (!connectWithin(fd, address, timeoutMillis)) {
    // Saved because close may overwrite the reason the connection failed.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool connectWithin(int fd, const sockaddr_in& address, std::uint32_t timeoutMillis) {
  const platform::TimePoint deadline = deadlineAfter(timeoutMillis);
  const int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (r == 0) return true;
  // An interrupted connect goes on in the background, so it is waited for like one in progress.
  // Calling connect again would not restart it.
  if (errno != EINPROGRESS && errno != EINTR) return false;
  if (waitReady(fd, POLLOUT, deadline) != 1) {
    // Covers a failed poll as well as a passed deadline. The descriptor stays open on every
    // failure here, for its owner to close.
    errno = ETIMEDOUT;
    return false;
  }
  // Writable also means "failed": only a clear SO_ERROR is a connection.
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return false;
  if (error != 0) {
    // SO_ERROR hands the reason back as a value, so it is copied to where callers look for it.
    errno = error;
    return false;
  }
  return true;
}

long sendUntil(int fd, const void* buffer, std::size_t size, platform::TimePoint deadline) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(fd, bytes + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int w = waitReady(fd, POLLOUT, deadline);
      if (w == 1) continue;
      // Partial progress is reported as a count, not an error: if 60 of 100 bytes went out before
      // the deadline, the result is 60. Callers must compare it with size; -1 means that nothing
      // was sent.
      if (sent > 0) return static_cast<long>(sent);
      errno = w == 0 ? EAGAIN : errno;
      return -1;
    }
    if (sent > 0) return static_cast<long>(sent);
    return -1;
  }
  return static_cast<long>(sent);
}

long receiveUntil(int fd, void* buffer, std::size_t size, platform::TimePoint deadline) {
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, size, MSG_DONTWAIT);
    // Returns whatever the first successful receive brings, possibly less than size; 0 means the
    // peer has closed. As the receive comes before the wait, data already there is returned even
    // after the deadline.
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    const int w = waitReady(fd, POLLIN, deadline);
    if (w == 1) continue;
    if (w == 0) errno = EAGAIN;
    return -1;
  }
}

ExactRead receiveExact(int fd, void* buffer, std::size_t size, platform::TimePoint deadline) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::size_t got = 0;
  while (got < size) {
    // One deadline covers all the pieces, so a slow trickle cannot extend it. On a result other
    // than Complete, the bytes already taken are gone from the stream and their number is not
    // reported.
    const long n = receiveUntil(fd, bytes + got, size - got, deadline);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) return ExactRead::Closed;
    return errno == EAGAIN ? ExactRead::TimedOut : ExactRead::Failed;
  }
  return ExactRead::Complete;
}

void gracefulClose(int fd, bool pauseBetweenReads) {
  if (fd < 0) return;
  ::shutdown(fd, SHUT_WR);
  // A peer that keeps sending must not hold the close for ever.
  const platform::TimePoint deadline = platform::now() + std::chrono::seconds(2);
  std::uint8_t drain[100];
  for (;;) {
    const long n = receiveUntil(fd, drain, sizeof drain, deadline);
    // The sending side is shut down first, then input is discarded until the peer closes (0) or an
    // error or the deadline ends it (-1). Closing with unread input can make TCP reset the
    // connection and lose data the peer has not read yet.
    if (n <= 0) break;
    const auto left = deadline - platform::now();
    if (left <= platform::Duration::zero()) break;
    if (pauseBetweenReads) platform::sleepFor(std::min<platform::Duration>(left, std::chrono::milliseconds(200)));
  }
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

}  // namespace printer
