// What a standard LAN printer sends on its print connection, through the
// framed read and the status drain of a real socket.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/clock.h"
#include "printer/ioport/lan_port.h"
#include "printer/ioport/lan_socket.h"
#include "printer/ioport/tcp_port.h"

namespace {

// A handle whose print connection is one end of a socket pair holding the
// input; nothing waits for more than is there.
struct Pair {
  printer::LanPortHandle handle;
  printer::TcpPortContext context;
  int peer = -1;
};

bool load(Pair& p, const std::uint8_t* data, std::size_t size) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return false;
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(sv[1], data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(sv[1], SHUT_WR);
  p.peer = sv[1];
  p.context.socket = sv[0];
  p.context.ioTimeoutMillis = 0;
  p.context.emulation = printer::LanEmulation::Vuva;
  p.context.statusPortKind = printer::StatusPortKind::Blocks;
  p.handle.kind = printer::LanTransportKind::Standard;
  p.handle.context = &p.context;
  return true;
}

void finish(Pair& p) {
  if (p.context.socket >= 0) ::close(p.context.socket);
  ::close(p.peer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Pauses (the graceful close drains in 200 ms steps) pass at once.
  static const auto clock = [] {
    auto c = std::make_shared<platform::TestClock>();
    c->setAutoAdvance(true);
    platform::setClock(c);
    return c;
  }();
  (void)clock;
  if (size > 16384) return 0;  // the socket pair holds this much without blocking
  {
    Pair p;
    if (!load(p, data, size)) return 0;
    std::uint8_t buffer[512];
    std::uint32_t count = 0;
    // Stop once the connection is given up: a reconnect is no part of this.
    for (int i = 0; i < 64 && p.context.socket >= 0; ++i) {
      if (!printer::TCPreadPort(&p.handle, buffer, 1 + (i * 37) % 512, &count)) break;
      if (count > 512) __builtin_trap();
    }
    finish(p);
  }
  {
    Pair p;
    if (!load(p, data, size)) return 0;
    for (int i = 0; i < 64 && p.context.socket >= 0; ++i) {
      printer::VuvaPrinterStatus_2 s{};
      if (!printer::TCPreadStatusBlock(&p.context, &s, nullptr, 0)) break;
      if (s.rawLength < 7 || s.rawLength > 15) __builtin_trap();
    }
    finish(p);
  }
  return 0;
}
