#pragma once
// Socket operations shared by the LAN transports. Sockets stay non-blocking;
// every wait polls in short slices and measures its time-out on the platform
// clock, so a time-out of 0 means "only what is there now", never "forever".

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/clock.h"
#include "printer/ioport/lan_port_handle.h"

namespace printer {

// 1 when a port name starts with "TCP:" or "tcp:" (only these two forms).
int matchLanPortName(const char* portName);

// The letters of a settings text that the LAN transports read: "n" (lower
// case, anywhere) keeps Nagle's algorithm on; no "a" switches keep-alive on.
struct SettingsLetters {
  std::uint32_t keepNagle = 0;
  std::uint32_t keepAlive = 1;
};
SettingsLetters settingsLetters(const char* settings);

// The options a LAN transport sets on a new connection: TCP_NODELAY unless
// Nagle is kept, SO_KEEPALIVE when asked for. False when one failed.
bool setConnectionOptions(int fd, const SettingsLetters& letters);

// The IPv4 socket address of a dotted address text and a port; nothing when
// the text is no dotted IPv4 address.
std::optional<sockaddr_in> parseIPv4Address(const char* text, std::uint16_t port);

// A write to a closed connection then fails instead of ending the process.
void ignoreSigpipe();

// The deadline a time-out in milliseconds gives from now.
platform::TimePoint deadlineAfter(std::uint32_t timeoutMillis);

// Waits until fd is ready for events (POLLIN or POLLOUT) or the deadline
// passes: 1 ready (or in error, which the next call reports), 0 timed out,
// -1 poll failed.
int waitReady(int fd, short events, platform::TimePoint deadline);

// Whether data (or end of stream) can be read without waiting.
bool readableNow(int fd);

// A new non-blocking TCP socket connected to address within the time-out, or
// -1. The connect counts only when the socket reports no error.
int connectWithin(const sockaddr_in& address, std::uint32_t timeoutMillis);
// Connects a non-blocking TCP socket of the caller's (one already bound to a
// local port, say) within the time-out; false when it did not connect, with
// errno set. The socket stays the caller's to close either way.
bool connectWithin(int fd, const sockaddr_in& address, std::uint32_t timeoutMillis);

// Sends as much of the buffer as the peer accepts before the deadline: the
// count (possibly short), or -1 with errno set when nothing could be sent.
long sendUntil(int fd, const void* buffer, std::size_t size, platform::TimePoint deadline);

// One receive once data is there: the count, 0 when the peer closed, -1 with
// errno set on an error or when nothing came before the deadline (EAGAIN).
long receiveUntil(int fd, void* buffer, std::size_t size, platform::TimePoint deadline);

enum class ExactRead { Complete, Closed, TimedOut, Failed };
// Collects exactly size bytes, or says why it could not before the deadline.
ExactRead receiveExact(int fd, void* buffer, std::size_t size, platform::TimePoint deadline);

// Half-closes, drains what the peer still sends (for at most about 2 s in
// all, pausing 200 ms after each piece when pauseBetweenReads), then closes.
// Nothing for -1.
void gracefulClose(int fd, bool pauseBetweenReads = true);

// Closes a transport's connection gracefully and frees its context: 1, or 0
// when there is no context.
template <typename Context>
int closeAndFree(LanPortHandle* handle, Context* context, bool pauseBetweenReads) {
  if (context == nullptr) return 0;
  gracefulClose(context->socket, pauseBetweenReads);
  context->socket = -1;
  delete context;
  handle->context = nullptr;
  return 1;
}

}  // namespace printer
