// The standard LAN transport's checked block (Vuva and ESC/POS) and its
// firmware, DIP-switch and button-security requests.

#include <poll.h>

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "printer/ioport/lan_replies.h"
#include "printer/ioport/lan_socket.h"
#include "printer/ioport/tcp_port.h"

namespace printer {

namespace {

const std::uint8_t kRasterEnd[] = {0x1B, 0x2A, 0x72, 0x42};
const std::uint8_t kCounterClear[] = {0x1B, 0x1D, 0x03, 0x04, 0x00, 0x00};
const std::uint8_t kCounterStart[] = {0x1B, 0x1D, 0x03, 0x02, 0x00, 0x00};
const std::uint8_t kCounterArm[] = {0x1B, 0x1D, 0x03, 0x03, 0x00, 0x00};
const std::uint8_t kCounterRequest[] = {0x1B, 0x1D, 0x03, 0x01, 0x00, 0x00};
const std::uint8_t kEtb[] = {0x17};
const std::uint8_t kEtbEtb[] = {0x17, 0x17};
const std::uint8_t kEtbCounterClear[] = {0x1B, 0x1E, 0x45, 0x00};
const std::uint8_t kVuvaStatusRequest[] = {0x1B, 0x06, 0x01};
const std::uint8_t kVuvaFirmwareRequest[] = {0x1B, 0x23, 0x2A, 0x0A, 0x00};
const std::uint8_t kEscPosFirmwareRequest[] = {0x1D, 0x49, 0x41};
const std::uint8_t kDipRequest1[] = {0x1B, 0x23, 0x2C, 0x31, 0x0A, 0x00};
const std::uint8_t kDipRequest2[] = {0x1B, 0x23, 0x2C, 0x32, 0x0A, 0x00};

constexpr auto kPause = std::chrono::milliseconds(200);

// Whether the printer has counted the ETBs a wait is for. A block that
// carries no counter never satisfies a wait on the counter.
bool counterIs(const VuvaPrinterStatus_2& s, unsigned value) { return s.etbAvailable && s.etbCounter == value; }
bool counterMoved(const VuvaPrinterStatus_2& s) { return s.etbAvailable && s.etbCounter != 0; }
bool counterCleared(const VuvaPrinterStatus_2& s) { return counterIs(s, 0); }
bool bothEtbsCounted(const VuvaPrinterStatus_2& s) { return counterIs(s, 2); }

// The pause between two looks at the printer: always the full 200 ms. The
// printer's answers to what the host just asked never shorten it, so the
// requests of a wait stay bounded by the pause, whatever the printer sends.
void pauseForPrinter() { platform::sleepFor(kPause); }

// The pauses of one wait on the status blocks of the print connection. One
// of them may end early: when a block arrives that already shows what the
// wait is for (sent unasked on a change, or late), the next look comes at
// once and ends the wait. Only one pause a wait ends early, so that even a
// printer that keeps changing its answers gets no more requests than the
// pauses allow. Blocks that arrive meanwhile are read into the last status,
// as the next status request would read them.
class StatusWait {
 public:
  using Goal = bool (*)(const VuvaPrinterStatus_2&);

  StatusWait(TcpPortContext* c, Goal goal)
      : c_(c), goal_(goal), mayEndEarly_(c->statusPortKind != StatusPortKind::Port9101) {}

  // False when a block was broken (the connection is then closed).
  bool pause() {
    const platform::TimePoint until = platform::now() + kPause;
    while (mayEndEarly_ && c_->socket >= 0 && waitReady(c_->socket, POLLIN, until) == 1) {
      VuvaPrinterStatus_2 block = c_->lastStatus;
      if (!TCPreadStatusBlock(c_, &block, nullptr, c_->ioTimeoutMillis)) return false;
      BuildParsedStatus(&block);
      c_->lastStatus = block;
      if (block.offline == 1 || goal_(block)) {
        mayEndEarly_ = false;
        return true;
      }
    }
    platform::sleepUntil(until);
    return true;
  }

 private:
  TcpPortContext* c_;
  Goal goal_;
  bool mayEndEarly_;
};

template <std::size_t N>
bool sendAll(LanPortHandle* handle, const std::uint8_t (&bytes)[N]) {
  std::uint32_t count = 0;
  return TCPwritePort(handle, bytes, N, &count) && count == N;
}

// Framed reads into buffer until parse finds its reply or the I/O time-out
// (in whole seconds) passes. The received length is left in got.
template <typename Parse>
bool collectReply(LanPortHandle* handle, TcpPortContext* c, std::uint8_t* buffer, std::uint32_t capacity,
                  std::uint32_t* got, unsigned* start, unsigned* length, Parse parse) {
  const TimeOfDay begun = timeOfDay();
  std::uint32_t n = 0;
  if (!TCPreadPort(handle, buffer, capacity, &n)) return false;
  *got = n;
  for (;;) {
    if (parse(buffer, static_cast<long>(*got), start, length) == 0) return true;
    if (moreWholeSecondsThan(begun, c->ioTimeoutMillis / 1000)) return false;
    pauseForPrinter();
    if (!TCPreadPort(handle, buffer + *got, capacity - *got, &n)) return false;
    *got += n;
  }
}

}  // namespace

int TCPbeginCheckedBlock(LanPortHandle* handle, VuvaPrinterStatus_2* status) {
  TcpPortContext* c = tcpContext(handle);
  if (c == nullptr || status == nullptr) return 0;
  const bool vuva = c->emulation == LanEmulation::Vuva;
  const bool escPos = c->emulation == LanEmulation::EscPos;
  const TimeOfDay start = timeOfDay();

  if (vuva && !sendAll(handle, kRasterEnd)) return 0;
  if (!sendAll(handle, kCounterClear)) return 0;

  if (vuva) {
    if (!sendAll(handle, kEtb)) return 0;
    if (!TCPgetParsedStatus2(handle, status, c->ioTimeoutMillis)) return 0;
    StatusWait wait(c, counterMoved);
    for (;;) {
      if (status->offline == 1) return 1;
      if (counterMoved(*status)) break;
      if (moreWholeSecondsThan(start, c->ioTimeoutMillis / 1000)) return 0;
      if (!wait.pause()) return 0;
      if (!TCPgetParsedStatus2(handle, status, c->ioTimeoutMillis)) return 0;
    }
  }

  if (escPos && !sendAll(handle, kCounterStart)) return 0;
  if (vuva && !sendAll(handle, kEtbCounterClear)) return 0;

  if (escPos) {
    (void)TCPgetParsedStatus2(handle, status, c->ioTimeoutMillis);
  }
  if (vuva) {
    if (!sendAll(handle, kVuvaStatusRequest)) return 0;
    StatusWait wait(c, counterCleared);
    for (;;) {
      if (!TCPgetParsedStatus2(handle, status, c->ioTimeoutMillis)) return 0;
      if (status->offline == 1 || counterCleared(*status)) break;
      if (moreWholeSecondsThan(start, c->ioTimeoutMillis / 1000)) return 0;
      if (!wait.pause()) return 0;
      if (!sendAll(handle, kVuvaStatusRequest)) return 0;
    }
  }
  return sendAll(handle, kCounterArm) ? 1 : 0;
}

int TCPendCheckedBlock(LanPortHandle* handle, VuvaPrinterStatus_2* status) {
  TcpPortContext* c = tcpContext(handle);
  if (c == nullptr || status == nullptr) return 0;
  const bool vuva = c->emulation == LanEmulation::Vuva;
  const bool escPos = c->emulation == LanEmulation::EscPos;

  if (vuva && !sendAll(handle, kRasterEnd)) return 0;
  if (!sendAll(handle, kCounterClear)) return 0;
  if (escPos && !sendAll(handle, kCounterRequest)) return 0;
  if (vuva && !sendAll(handle, kEtbEtb)) return 0;

  const TimeOfDay start = timeOfDay();
  if (vuva) {
    const std::uint32_t limit = c->endCheckedBlockTimeoutMillis;
    if (!TCPgetParsedStatus2(handle, status, limit)) return 0;
    StatusWait wait(c, bothEtbsCounted);
    for (;;) {
      if (status->offline == 1) return 1;
      if (bothEtbsCounted(*status)) return 1;
      if (moreWholeSecondsThan(start, limit / 1000)) return 0;
      if (!wait.pause()) return 0;
      if (!TCPgetParsedStatus2(handle, status, limit)) return 0;
    }
  }
  if (!escPos) return 0;

  const TimeOfDay waitStart = timeOfDay();
  Bytes reply;
  if (!TCPgetParsedStatus2(handle, status, c->ioTimeoutMillis)) return 0;
  for (;;) {
    if (status->offline != 0) return 1;
    std::uint8_t chunk[1024];
    std::uint32_t n = 0;
    if (!TCPreadSocket(handle, chunk, sizeof chunk, &n)) return 0;
    reply.insert(reply.end(), chunk, chunk + n);
    if (isEscPosEndReply(reply.data(), reply.size())) return 1;
    // Only a reply's start can still be incomplete: keep the tail.
    if (reply.size() > 4096) reply.erase(reply.begin(), reply.end() - 7);
    if (getElapsedUsec(waitStart.seconds, waitStart.microseconds) / 1000U > c->endCheckedBlockTimeoutMillis) {
      return 0;
    }
    pauseForPrinter();
    if (!TCPgetParsedStatus2(handle, status, c->ioTimeoutMillis)) return 0;
  }
}

int TCPretrieveFirmwareInformation(LanPortHandle* handle) {
  TcpPortContext* c = tcpContext(handle);
  if (c == nullptr) return 0;
  if (c->emulation == LanEmulation::EscPos) return TCPretrieveESCPOSFirmwareInformation(handle);
  if (c->emulation == LanEmulation::Vuva) return TCPretrieveVuvaFirmwareInformation(handle);
  return 0;
}

namespace {

// Steps shared by both firmware retrievals: 1 done (nothing to ask), 0
// failed, -1 go on and ask the printer.
int firmwarePreamble(LanPortHandle* handle, TcpPortContext* c) {
  if (c->fixedPort) {
    c->firmware = std::string();
    return 1;
  }
  if (c->firmware && *c->firmware == "DOR100LAN" && c->rad143Flag == 1) return 1;
  VuvaPrinterStatus_2 status{};
  if (!TCPgetParsedStatus2(handle, &status, c->ioTimeoutMillis)) return 0;
  if (status.offline == 1) return 0;
  return -1;
}

}  // namespace

int TCPretrieveVuvaFirmwareInformation(LanPortHandle* handle) {
  TcpPortContext* c = tcpContext(handle);
  if (c == nullptr) return 0;
  const int pre = firmwarePreamble(handle, c);
  if (pre >= 0) return pre;
  std::uint32_t ignored = 0;
  (void)TCPwritePort(handle, kVuvaFirmwareRequest, sizeof kVuvaFirmwareRequest, &ignored);
  std::uint8_t buffer[512];
  std::uint32_t got = 0;
  unsigned start = 0;
  unsigned length = 0;
  if (!collectReply(handle, c, buffer, sizeof buffer, &got, &start, &length, parseFirmwareInfo)) return 0;
  c->firmware = std::string(reinterpret_cast<const char*>(buffer + start), length);
  return 1;
}

int TCPretrieveESCPOSFirmwareInformation(LanPortHandle* handle) {
  TcpPortContext* c = tcpContext(handle);
  if (c == nullptr) return 0;
  const int pre = firmwarePreamble(handle, c);
  if (pre >= 0) return pre;
  const TimeOfDay start = timeOfDay();
  if (!sendAll(handle, kEscPosFirmwareRequest)) return 0;
  std::uint8_t buffer[512];
  std::uint32_t got = 0;
  std::uint32_t n = 0;
  if (!TCPreadSocket(handle, buffer, sizeof buffer, &n)) return 0;
  got = n;
  for (;;) {
    std::size_t from = 0;
    std::size_t length = 0;
    if (findEscPosFirmware(buffer, got, &from, &length)) {
      c->firmware = std::string(reinterpret_cast<const char*>(buffer + from), length);
      return 1;
    }
    if (moreWholeSecondsThan(start, c->ioTimeoutMillis / 1000)) return 0;
    pauseForPrinter();
    if (got == sizeof buffer) return 0;
    if (!TCPreadSocket(handle, buffer + got, sizeof buffer - got, &n)) return 0;
    got += n;
  }
}

int TCPretrieveDipSwitchInformation(LanPortHandle* handle) {
  TcpPortContext* c = tcpContext(handle);
  if (c == nullptr) return 0;
  VuvaPrinterStatus_2 status{};
  if (!TCPgetParsedStatus2(handle, &status, c->ioTimeoutMillis)) return 0;
  if (status.offline == 1) return 0;
  if (!TCPretrieveDipSwitchformationWithCannel(handle, 1)) return 0;
  return TCPretrieveDipSwitchformationWithCannel(handle, 2);
}

int TCPretrieveDipSwitchformationWithCannel(LanPortHandle* handle, std::uint32_t channel) {
  TcpPortContext* c = tcpContext(handle);
  if (c == nullptr) return 0;
  std::uint32_t ignored = 0;
  if (channel == 1) {
    (void)TCPwritePort(handle, kDipRequest1, sizeof kDipRequest1, &ignored);
  } else {
    (void)TCPwritePort(handle, kDipRequest2, sizeof kDipRequest2, &ignored);
  }
  std::uint8_t buffer[512];
  std::uint32_t got = 0;
  unsigned start = 0;
  unsigned length = 0;
  if (!collectReply(handle, c, buffer, sizeof buffer, &got, &start, &length, parseDipSwitchInfo)) return 0;
  Bytes text(buffer + start, buffer + start + length);
  (channel == 1 ? c->dipSwitch1 : c->dipSwitch2) = std::move(text);
  return 1;
}

int TCPretrieveButtonSecurityTimeout(LanPortHandle* handle) {
  TcpPortContext* c = tcpContext(handle);
  if (c == nullptr) return -1;
  if (!sendAll(handle, kDipRequest1)) return -1;
  const TimeOfDay start = timeOfDay();
  std::uint8_t reply[7];
  std::uint32_t got = 0;
  std::uint32_t n = 0;
  if (!TCPreadPort(handle, reply, sizeof reply, &n)) return -1;
  got = n;
  while (got < sizeof reply) {
    if (moreWholeSecondsThan(start, c->ioTimeoutMillis / 1000)) return -1;
    pauseForPrinter();
    if (!TCPreadPort(handle, reply + got, sizeof reply - got, &n)) return -1;
    got += n;
  }
  // Only the channel 1 DIP-switch reply carries the setting.
  return buttonSecurityTimeoutFromReply(reply, sizeof reply, c->ioTimeoutMillis);
}

}  // namespace printer
