/*
 * Runs one printer's print connection, with its state kept in the TcpPortContext behind a port
 * handle. Opening parses name and settings, then TCPgetSocket connects, queries the model over UDP
 * unless the settings fixed the port, and reads a first status block where status arrives on that
 * connection. Framed reads and status polls share the one stream: a decoded block updates
 * lastStatus, and data found by a read waits in payload until taken. A broken frame closes the
 * connection and sets the socket to -1, and the next read, write or status request on the port
 * reconnects.
 */
#include "printer/ioport/tcp_port.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/log.h"
#include "printer/ioport/lan_replies.h"
#include "printer/ioport/lan_socket.h"
#include "printer/ioport/lan_transport.h"
#include "printer/ioport/printer_search_request.h"

namespace printer {

namespace {

constexpr std::uint16_t kPrintPort = 9100;
constexpr std::uint16_t kStatusPort = 9101;

// The -1 is what ensureConnected and the raw socket calls test for. Without it a stale descriptor
// number, which the system may hand out again, would still be in use.
void closePrintConnection(TcpPortContext* c) {
  gracefulClose(c->socket);
  c->socket = -1;
}

// Reads errno, so it has to run before another call can change it: callers log first and close
// afterwards.
void logReceiveError() { platform::log(std::string("recv(): ") + std::strerror(errno)); }

// Asks UDP port 22222 of the printer what it is and sets the status port
// kind, the firmware text and the model flags from the answer.
int queryModel(TcpPortContext* c) {
  const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (udp < 0) return 0;
  sockaddr_in target = c->printerAddress;
  target.sin_port = htons(kPrinterSearchPort);

  std::uint8_t answer[512];
  long received = -1;
  const TimeOfDay start = timeOfDay();
  // New rounds start only within the first second, and each repeats the request because UDP may
  // lose it or the answer. A round waits up to 200 ms, so one begun at 0.95 s can stretch the
  // query to about 1.15 s.
  while (getElapsedUsec(start.seconds, start.microseconds) <= 1000000U) {
    const ssize_t sent = ::sendto(udp, kPrinterSearchRequest.data(), kPrinterSearchRequest.size(), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (sent != static_cast<ssize_t>(kPrinterSearchRequest.size())) {
      platform::sleepFor(std::chrono::milliseconds(20));
      continue;
    }
    const platform::TimePoint deadline = deadlineAfter(200);
    while (received < 0 && waitReady(udp, POLLIN, deadline) == 1) {
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      const ssize_t n =
          ::recvfrom(udp, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      // Only the printer's own answer counts.
      if (n >= 0 && from.sin_addr.s_addr == c->printerAddress.sin_addr.s_addr) received = n;
    }
    if (received >= 0) break;
  }
  ::close(udp);

  // Silence is a result, not a failure: status is then expected as blocks on the print connection,
  // where TCPgetSocket reads the first one.
  if (received < 0) {
    c->statusPortKind = StatusPortKind::Blocks;
    return 1;
  }
  const ModelQueryAnswer a = parseModelQueryAnswer(answer, static_cast<std::size_t>(received));
  c->statusPortKind = a.statusPortKind;
  if (a.dor100Lan) c->firmware = "DOR100LAN";
  if (a.rad143) c->rad143Flag = 1;
  if (a.vezIder) c->vezIderFlag = 1;
  return 1;
}

// Reads one part of a frame, all or nothing. Size 0 succeeds without touching the socket, as a
// 7-byte block or an empty extension needs. An orderly close is not logged.
bool readPiece(TcpPortContext* c, std::uint8_t* into, std::size_t size, platform::TimePoint deadline) {
  if (size == 0) return true;
  const ExactRead r = receiveExact(c->socket, into, size, deadline);
  if (r == ExactRead::Complete) return true;
  if (r != ExactRead::Closed) logReceiveError();
  return false;
}

// A status block within the deadline; see TCPreadStatusBlock.
int readStatusBlockUntil(TcpPortContext* c, VuvaPrinterStatus_2* status, Bytes* payload,
                         platform::TimePoint deadline) {
  // All pieces share one fixed deadline, so a slow trickle of bytes cannot stretch it. The outputs
  // are written only once the whole frame is in, and status receives raw bytes alone: decoding
  // them with BuildParsedStatus is the caller's task.
  std::uint8_t block[15];
  bool ok = readPiece(c, block, 7, deadline);
  // The first byte determines the length, and 0 means it cannot begin a block. Any other length
  // has to lie between 7 and 15: below that the subtraction would wrap, above it the read would
  // overrun the buffer.
  const unsigned length = ok ? CalculateStatusLength(block[0]) : 0;
  ok = ok && length != 0 && readPiece(c, block + 7, length - 7, deadline);
  Bytes extension;
  // Bit 7 of the second byte announces an extension. It is consumed even when the caller wants no
  // payload, or its bytes would be taken for the next block.
  if (ok && (block[1] & 0x80)) {
    std::uint8_t size[2];
    ok = readPiece(c, size, 2, deadline);
    if (ok) {
      // The size is big-endian: bytes 01 2C give 300, and the maximum is 65535.
      extension.resize(static_cast<std::size_t>(size[0]) << 8 | size[1]);
      ok = readPiece(c, extension.data(), extension.size(), deadline);
    }
  }
  if (!ok) {
    // A block that is not whole, or no block at all, leaves the stream
    // without a frame boundary: nothing after it can be trusted.
    closePrintConnection(c);
    return 0;
  }
  if (status) {
    status->rawLength = length;
    std::memcpy(status->raw, block, length);
  }
  if (payload) *payload = std::move(extension);
  return 1;
}

// Reconnecting runs the whole TCPgetSocket sequence, model query and first status block included,
// so this can take much longer than a plain connect.
int ensureConnected(LanPortHandle* handle) {
  TcpPortContext* c = tcpContext(handle);
  if (c == nullptr) return 0;
  if (c->socket >= 0) return 1;
  return TCPgetSocket(handle);
}

int sendOnPrintConnection(TcpPortContext* c, const std::uint8_t* bytes, std::size_t size) {
  const long n = sendUntil(c->socket, bytes, size, deadlineAfter(c->ioTimeoutMillis));
  if (n != static_cast<long>(size)) {
    if (n < 0) closePrintConnection(c);
    return 0;
  }
  return 1;
}

// The status from port 9101 of a Vuva printer.
int statusFromStatusPort(TcpPortContext* c, VuvaPrinterStatus_2* status, std::uint32_t timeoutMillis) {
  sockaddr_in address = c->printerAddress;
  address.sin_port = htons(kStatusPort);
  const int fd = connectWithin(address, timeoutMillis);
  if (fd < 0) return 0;
  std::uint8_t request[51] = {0x32};
  std::uint8_t answer[256];
  std::size_t got = 0;
  bool ok = sendUntil(fd, request, sizeof request, deadlineAfter(timeoutMillis)) == static_cast<long>(sizeof request);
  if (ok) {
    // Collect the block, however the printer splits it.
    const platform::TimePoint deadline = deadlineAfter(timeoutMillis);
    for (;;) {
      // The wanted length is known only after the first byte. If that byte stands for 15, arrivals
      // of 5 and 10 bytes end the loop at got = 15; a byte that gives length 0 ends it once 7
      // bytes are in.
      const unsigned length = got > 0 ? CalculateStatusLength(answer[0]) : 0;
      if (got >= 7 && got >= length) break;
      const long n = receiveUntil(fd, answer + got, sizeof answer - got, deadline);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  gracefulClose(fd);
  // Decoding works on a copy, so a failed or incomplete answer leaves both lastStatus and the
  // caller's record as they were.
  VuvaPrinterStatus_2 decoded = c->lastStatus;
  if (!ok || !parseStatusPortAnswer(answer, got, &decoded)) return 0;
  c->lastStatus = decoded;
  *status = decoded;
  return 1;
}

// The 4-byte automatic status of an ESC/POS printer, from port 9101.
int escPosStatus(TcpPortContext* c, VuvaPrinterStatus_2* status) {
  static const std::uint8_t enable[] = {0x1D, 0x61, 0xFF};
  if (!sendOnPrintConnection(c, enable, sizeof enable)) return 0;
  sockaddr_in address = c->printerAddress;
  address.sin_port = htons(kStatusPort);
  const int fd = connectWithin(address, c->ioTimeoutMillis);
  if (fd < 0) return 0;
  static const std::uint8_t request[] = {0x33};
  std::uint8_t answer[4] = {};
  std::size_t got = 0;
  if (sendUntil(fd, request, 1, deadlineAfter(c->ioTimeoutMillis)) == 1) {
    // Collected until it is whole, the time-out passes or the printer has
    // no more to say.
    const platform::TimePoint deadline = deadlineAfter(c->ioTimeoutMillis);
    while (got < sizeof answer) {
      const long n = receiveUntil(fd, answer + got, sizeof answer - got, deadline);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  gracefulClose(fd);
  if (got == 0) return 0;
  // A shorter answer is decoded as 4 bytes, the missing ones 00.
  status->rawLength = 4;
  std::memcpy(status->raw, answer, 4);
  BuildParsedStatusESCPOS(status, 3);
  return 1;
}

}  // namespace

TcpPortContext* tcpContext(LanPortHandle* handle) {
  // The kind is tested before the cast because the cast itself checks nothing about what context
  // points to.
  if (handle == nullptr || handle->kind != LanTransportKind::Standard) return nullptr;
  return static_cast<TcpPortContext*>(handle->context);
}

int TCPmatchPortName(const char* portName) { return matchLanPortName(portName); }

int getPortNumber(const char* portSettings) {
  if (portSettings == nullptr) return -1;
  // Searching for the first three digits lets other text surround the port: "x9103k" gives 9103.
  // Only the first occurrence is tried, and text ending right after "910" gives -1.
  const char* found = std::strstr(portSettings, "910");
  if (found == nullptr || std::strlen(found) < 4) return -1;
  int number = 0;
  for (int i = 0; i < 4; ++i) {
    if (found[i] < '0' || found[i] > '9') return -1;
    number = number * 10 + (found[i] - '0');
  }
  return number >= 9100 && number <= 9109 ? number : -1;
}

int TCPopenPort(LanPortHandle* handle, const char* portName, const char* portSettings, std::uint32_t ioTimeoutMillis,
                LanEmulation emulation) {
  if (handle == nullptr || portName == nullptr || !TCPmatchPortName(portName)) return 0;
  ignoreSigpipe();
  const char* settings = portSettings ? portSettings : " ";
  const int fixed = getPortNumber(settings);
  const auto address = parseIPv4Address(portName + 4, fixed > 0 ? static_cast<std::uint16_t>(fixed) : kPrintPort);
  if (!address) return 0;

  auto* c = new TcpPortContext;
  const SettingsLetters letters = settingsLetters(settings);
  c->keepNagle = letters.keepNagle;
  c->keepAlive = letters.keepAlive;
  c->fixedPort = fixed > 0 ? 1 : 0;
  c->printerAddress = *address;
  c->ioTimeoutMillis = ioTimeoutMillis;
  c->endCheckedBlockTimeoutMillis = ioTimeoutMillis;
  c->statusPortKind = StatusPortKind::None;
  c->emulation = emulation;
  // The handle must carry the context before TCPgetSocket runs, since that function finds it
  // through tcpContext. On failure the pointer is cleared with the delete, so later calls on the
  // handle see no port.
  handle->kind = LanTransportKind::Standard;
  handle->context = c;
  if (!TCPgetSocket(handle)) {
    delete c;
    handle->context = nullptr;
    return 0;
  }
  return 1;
}

int TCPConnectPrintPort(TcpPortContext* c) {
  c->socket = connectWithin(c->printerAddress, c->ioTimeoutMillis);
  if (c->socket < 0) return 0;
  // When setting the options fails, 0 is returned with the socket still open; the caller has to
  // close it, as TCPgetSocket does.
  return setConnectionOptions(c->socket, {c->keepNagle, c->keepAlive}) ? 1 : 0;
}

int TCPgetSocket(LanPortHandle* handle) {
  TcpPortContext* c = tcpContext(handle);
  if (c == nullptr) return 0;
  const TimeOfDay start = timeOfDay();
  // Makes at most five attempts. Time is checked only after a failure, so there is at least one,
  // and each may itself use up the I/O time-out.
  for (int attempts = 1;; ++attempts) {
    if (TCPConnectPrintPort(c)) break;
    closePrintConnection(c);
    const std::uint64_t elapsed = getElapsedUsec(start.seconds, start.microseconds);
    // Widened to 64 bits before the conversion to microseconds: in 32 bits a time-out above
    // 4294967 ms would wrap.
    if (attempts >= 5 || elapsed > std::uint64_t{c->ioTimeoutMillis} * 1000U) return 0;
  }
  if (!c->fixedPort && !queryModel(c)) {
    closePrintConnection(c);
    return 0;
  }
  // Unless status has its own port, the printer must send a block without being asked on this
  // connection. Reading it fills lastStatus and checks that the stream starts on a block boundary;
  // if none comes, the read has already closed the socket.
  if (c->fixedPort || c->statusPortKind != StatusPortKind::Port9101) {
    VuvaPrinterStatus_2 first = c->lastStatus;
    if (!readStatusBlockUntil(c, &first, nullptr, deadlineAfter(c->ioTimeoutMillis))) return 0;
    BuildParsedStatus(&first);
    c->lastStatus = first;
  }
  return 1;
}

int TCPwriteSocket(LanPortHandle* handle, const std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count) {
  TcpPortContext* c = tcpContext(handle);
  if (c == nullptr || c->socket < 0) return 0;
  if (count) *count = 0;
  // A partial send counts as success: 400 of 1000 bytes sent by the deadline returns 1 with a
  // count of 400, so the caller has to compare count with size.
  const long n = sendUntil(c->socket, buffer, size, deadlineAfter(c->ioTimeoutMillis));
  if (n < 0) {
    closePrintConnection(c);
    return 0;
  }
  if (count) *count = static_cast<std::uint32_t>(n);
  return 1;
}

int TCPwritePort(LanPortHandle* handle, const std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count) {
  if (count) *count = 0;
  if (!ensureConnected(handle)) return 0;
  if (buffer == nullptr && size > 0) return 0;
  return TCPwriteSocket(handle, buffer, size, count);
}

// Takes raw bytes, ignoring frames and any pending payload. Removing part of a status block this
// way would make the next framed read start in its middle.
int TCPreadSocket(LanPortHandle* handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count) {
  TcpPortContext* c = tcpContext(handle);
  if (c == nullptr || c->socket < 0) return 0;
  if (count) *count = 0;
  const long n = receiveUntil(c->socket, buffer, size, deadlineAfter(c->ioTimeoutMillis));
  if (n < 0) {
    logReceiveError();
    closePrintConnection(c);
    return 0;
  }
  if (count) *count = static_cast<std::uint32_t>(n);
  return 1;
}

int TCPreadStatusBlock(TcpPortContext* context, VuvaPrinterStatus_2* status, Bytes* payload,
                       std::uint32_t timeoutMillis) {
  if (context == nullptr || context->socket < 0) return 0;
  return readStatusBlockUntil(context, status, payload, deadlineAfter(timeoutMillis));
}

namespace {

// Hands out what is left of the pending payload (at most one payload a call).
int takePendingPayload(TcpPortContext* c, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count) {
  // Needs an engaged payload. With 10 bytes pending and a size of 4, successive calls give 4, 4
  // and 2; the last one resets payload, which tells the read loops to fetch another block.
  const std::uint32_t n = std::min(c->payloadRemaining, size);
  std::memcpy(buffer, c->payload->data() + c->payloadOffset, n);
  c->payloadOffset += n;
  c->payloadRemaining -= n;
  if (c->payloadRemaining == 0) {
    c->payload.reset();
    c->payloadOffset = 0;
  }
  if (count) *count = n;
  return 1;
}

// What one framed read found.
enum class FramedBlock {
  Failed,   // the connection failed, or the block was malformed (closed then)
  NoData,   // a status block without a data reply
  Empty,    // a data reply holding no bytes: a read of none
  Payload,  // a data reply; its bytes are the pending payload
};

// Reads the next status block whole. Its status becomes the last status
// (data replies share the connection with status polling, and a change they
// carry must not be lost), and the data it carries, if any, the pending
// payload.
FramedBlock readFramedBlock(TcpPortContext* c, platform::TimePoint deadline) {
  VuvaPrinterStatus_2 block = c->lastStatus;
  Bytes extension;
  if (!readStatusBlockUntil(c, &block, &extension, deadline)) return FramedBlock::Failed;
  BuildParsedStatus(&block);
  // Stored before the data is examined, so the new status is kept even when the data part is then
  // rejected.
  c->lastStatus = block;
  std::size_t offset = 0;
  std::size_t length = 0;
  const BlockData data = findStatusBlockData(extension, &offset, &length);
  if (data == BlockData::TooLong) {
    closePrintConnection(c);
    return FramedBlock::Failed;
  }
  if (data == BlockData::None) return FramedBlock::NoData;
  // Leaving before payload is set keeps the rule that an engaged payload holds at least one byte.
  if (length == 0) return FramedBlock::Empty;
  c->payload = Bytes(extension.begin() + static_cast<std::ptrdiff_t>(offset),
                     extension.begin() + static_cast<std::ptrdiff_t>(offset + length));
  c->payloadOffset = 0;
  c->payloadRemaining = static_cast<std::uint32_t>(length);
  return FramedBlock::Payload;
}

}  // namespace

int TCPreadPort(LanPortHandle* handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count) {
  if (count) *count = 0;
  if (!ensureConnected(handle)) return 0;
  TcpPortContext* c = tcpContext(handle);
  if (size == 0 || buffer == nullptr) return 0;
  // One deadline spans all blocks skipped on the way to data. If it passes first, the block read
  // fails and closes the connection, unlike the initial wait in TCPreadPortWithin.
  const platform::TimePoint deadline = deadlineAfter(c->ioTimeoutMillis);
  while (!c->payload) {
    const FramedBlock found = readFramedBlock(c, deadline);
    if (found == FramedBlock::Failed) return 0;
    if (found == FramedBlock::Empty) return 1;
  }
  return takePendingPayload(c, buffer, size, count);
}

int TCPreadPortWithin(LanPortHandle* handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count,
                      std::uint32_t waitMillis) {
  if (count) *count = 0;
  if (!ensureConnected(handle)) return 0;
  TcpPortContext* c = tcpContext(handle);
  if (size == 0 || buffer == nullptr) return 0;
  // Bounds only the wait for a block to begin and is not renewed: with 500 ms, a block without
  // data finished at 300 ms leaves 200 ms.
  const platform::TimePoint wait = deadlineAfter(waitMillis);
  while (!c->payload) {
    const int ready = waitReady(c->socket, POLLIN, wait);
    if (ready == 0) return 1;  // nothing began in time; the connection stays
    std::uint8_t first = 0;
    // Peeking leaves the byte in the stream, where readFramedBlock needs it as the start of the
    // header. A result of 0 means the printer closed its side.
    const ssize_t n = ready > 0 ? ::recv(c->socket, &first, 1, MSG_PEEK) : -1;
    if (n < 0 && errno == EINTR) continue;
    if (n != 1 || CalculateStatusLength(first) == 0) {
      // The printer closed, or the stream holds no block boundary here.
      if (n < 0) logReceiveError();
      closePrintConnection(c);
      return 0;
    }
    // A block that has begun gets the full I/O time-out however little of the wait is left, since
    // stopping halfway would lose the frame boundary.
    const FramedBlock found = readFramedBlock(c, deadlineAfter(c->ioTimeoutMillis));
    if (found == FramedBlock::Failed) return 0;
    if (found == FramedBlock::Empty) return 1;
  }
  return takePendingPayload(c, buffer, size, count);
}

int TCPgetParsedStatus2(LanPortHandle* handle, VuvaPrinterStatus_2* status, std::uint32_t timeoutMillis) {
  if (status == nullptr || !ensureConnected(handle)) return 0;
  TcpPortContext* c = tcpContext(handle);
  if (c->emulation != LanEmulation::Vuva) return escPosStatus(c, status);

  static const std::uint8_t nul[] = {0x00};
  if (!sendOnPrintConnection(c, nul, 1)) return 0;
  // Take what the printer has sent so far, but no longer than the time-out
  // against a printer that never stops sending.
  const platform::TimePoint deadline = deadlineAfter(timeoutMillis);
  int blocks = 0;
  while (c->socket >= 0 && readableNow(c->socket) && platform::now() < deadline) {
    // This kind takes its status from the second connection, so bytes waiting here are only
    // drained, up to 63 a turn, without parsing.
    if (c->statusPortKind == StatusPortKind::Port9101) {
      std::uint8_t drop[63];
      const long n = receiveUntil(c->socket, drop, sizeof drop, deadline);
      if (n <= 0) break;
      continue;
    }
    VuvaPrinterStatus_2 block = c->lastStatus;
    if (!readStatusBlockUntil(c, &block, nullptr, deadline)) return 0;
    BuildParsedStatus(&block);
    c->lastStatus = block;
    // The counter runs for a fixed port only, where two blocks end the loop even if more are
    // waiting.
    if (c->fixedPort && ++blocks == 2) break;
  }
  // If nothing was readable, the caller gets the status remembered from earlier blocks.
  if (c->statusPortKind != StatusPortKind::Port9101) {
    *status = c->lastStatus;
    return 1;
  }
  return statusFromStatusPort(c, status, timeoutMillis);
}

int TCPgetParsedStatus(LanPortHandle* handle, VuvaPrinterStatus_2* status) {
  TcpPortContext* c = tcpContext(handle);
  if (c == nullptr) return 0;
  return TCPgetParsedStatus2(handle, status, c->ioTimeoutMillis);
}

int TCPgetOnlineStatus(LanPortHandle* handle, std::uint32_t* online) {
  VuvaPrinterStatus_2 status{};
  if (!TCPgetParsedStatus(handle, &status)) return 0;
  if (online) *online = status.offline == 0 ? 1 : 0;
  return 1;
}

void TCPgracefulClose(int socket) { gracefulClose(socket); }

int TCPClosePort(LanPortHandle* handle) { return closeAndFree(handle, tcpContext(handle), true); }

const char* TCPgetFirmwareInformation(LanPortHandle* handle) {
  TcpPortContext* c = tcpContext(handle);
  if (c == nullptr || !c->firmware) return nullptr;
  // The pointer leads into the context and lapses when the text is replaced or the context freed.
  return c->firmware->c_str();
}

const Bytes* TCPgetDipSwitchInformation(LanPortHandle* handle, std::uint32_t channel) {
  TcpPortContext* c = tcpContext(handle);
  if (c == nullptr) return nullptr;
  const std::optional<Bytes>& text = channel == 1 ? c->dipSwitch1 : c->dipSwitch2;
  return text ? &*text : nullptr;
}

std::uint32_t TCPgetEndCheckedBlockTimeoutMillis(LanPortHandle* handle) {
  TcpPortContext* c = tcpContext(handle);
  return c ? c->endCheckedBlockTimeoutMillis : 0;
}

void TCPsetEndCheckedBlockTimeoutMillis(LanPortHandle* handle, std::uint32_t millis) {
  if (TcpPortContext* c = tcpContext(handle)) c->endCheckedBlockTimeoutMillis = millis;
}

// Reports whether the settings named a port from 9100 to 9109 at open; the printer is not asked.
int TCPisUSBSharing(LanPortHandle* handle) {
  TcpPortContext* c = tcpContext(handle);
  return c ? static_cast<int>(c->fixedPort) : 0;
}

int TCPisVezIder(LanPortHandle* handle) {
  TcpPortContext* c = tcpContext(handle);
  return c ? static_cast<int>(c->vezIderFlag) : 0;
}

}  // namespace printer

namespace printer {

// Designated initializers have to follow the order in which LanTransport declares its members.
// Only open needs an adapter, because TCPopenPort takes the settings text instead of the
// LanOpenSettings record.
const LanTransport kStandardLanTransport = {
    .open = [](LanPortHandle* handle, const char* portName, const LanOpenSettings& settings,
               std::uint32_t ioTimeoutMillis, LanEmulation emulation) {
      return TCPopenPort(handle, portName, settings.given, ioTimeoutMillis, emulation);
    },
    .close = TCPClosePort,
    .read = TCPreadPort,
    .readWithin = TCPreadPortWithin,
    .write = TCPwritePort,
    .getOnlineStatus = TCPgetOnlineStatus,
    .getParsedStatus = TCPgetParsedStatus,
    .beginCheckedBlock = TCPbeginCheckedBlock,
    .endCheckedBlock = TCPendCheckedBlock,
    .retrieveFirmwareInformation = TCPretrieveFirmwareInformation,
    .retrieveDipSwitchInformation = TCPretrieveDipSwitchInformation,
    .getFirmwareInformation = TCPgetFirmwareInformation,
    .getDipSwitchInformation = TCPgetDipSwitchInformation,
    .retrieveButtonSecurityTimeout = TCPretrieveButtonSecurityTimeout,
    .getEndCheckedBlockTimeoutMillis = TCPgetEndCheckedBlockTimeoutMillis,
    .setEndCheckedBlockTimeoutMillis = TCPsetEndCheckedBlockTimeoutMillis,
    .isUSBSharing = TCPisUSBSharing,
    .isVezIder = TCPisVezIder,
};

}  // namespace printer
