/*
 * Talks to a portable printer over one TCP connection whose descriptor, time-outs and firmware
 * text sit in the context of a LanPortHandle. The open connects, then needs a status byte and an
 * accepted identification before it returns the handle. The Port calls reopen a closed connection
 * first, while the Socket calls fail on one; a failed send or receive closes it, so the next Port
 * call connects anew. Status and checked-block answers are single bytes in one shared stream, so
 * whichever read comes next takes them. The table at the end passes these functions to the LAN
 * layer.
 */
#include "printer/ioport/wtcp_port.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/log.h"
#include "printer/ioport/lan_socket.h"
#include "printer/ioport/lan_transport.h"

namespace printer {

// The extern declarations in the header give these arrays external linkage; a namespace-scope
// const without them would be visible in this file alone.
const std::uint8_t beginCommand[6] = {0x1B, 0x1C, 0x15, 0x05, 0x00, 0x00};
const std::uint8_t endCommand[6] = {0x1B, 0x1C, 0x15, 0x06, 0x00, 0x00};

namespace {

constexpr std::uint16_t kPrintPort = 9100;
constexpr auto kPause = std::chrono::milliseconds(200);
const std::uint8_t kPortableStatusRequest[] = {0x10, 0x04, 0x04};
const std::uint8_t kIdentificationRequest[] = {0x1B, 0x1D};
constexpr std::size_t kAnswerRoom = 100;

// The -1 is what makes ensureConnected open a new connection, and it keeps the old descriptor
// number from being used again.
void closeConnection(PortableTcpPortContext* c) {
  WTCPgracefulClose(c->socket);
  c->socket = -1;
}

// The begin's limit for each of its waits, whatever the I/O time-out.
constexpr std::uint32_t kBeginLimitSeconds = 10;

// An open descriptor counts as connected without any test of the printer; a lost connection shows
// only when a transfer fails.
int ensureConnected(LanPortHandle* handle) {
  PortableTcpPortContext* c = portableContext(handle);
  if (c == nullptr) return 0;
  return c->socket >= 0 ? 1 : WTCPgetSocket(handle);
}

// The identification answer, collected until it ends (a NUL or a line end
// after the shortest answer that can pass), the room is full, or the time-out
// passes.
std::size_t readIdentification(PortableTcpPortContext* c, std::uint8_t* answer) {
  // One deadline covers all the receives, so an answer that comes in small pieces cannot stretch
  // the wait.
  const platform::TimePoint deadline = deadlineAfter(c->ioTimeoutMillis);
  std::size_t got = 0;
  while (got < kAnswerRoom) {
    const long n = receiveUntil(c->socket, answer + got, kAnswerRoom - got, deadline);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    const std::uint8_t last = answer[got - 1];
    // Seven is the five bytes of "ZA-Z3" plus the two trailing bytes the parser drops. If "ZA-Z3"
    // and a line end have come, got is 6 and the loop reads on; the NUL makes it 7 and ends it.
    if (got >= 7 && (last == 0x00 || last == 0x0A)) {
      // A line end may still be followed by its NUL.
      if (last == 0x0A && got < kAnswerRoom && waitReady(c->socket, POLLIN, deadlineAfter(20)) == 1) continue;
      break;
    }
  }
  return got;
}

}  // namespace

// The kind is tested before the cast because the context has this type only in a Portable handle.
// Callers must still test for null, which a handle without a context also gives.
PortableTcpPortContext* portableContext(LanPortHandle* handle) {
  if (handle == nullptr || handle->kind != LanTransportKind::Portable) return nullptr;
  return static_cast<PortableTcpPortContext*>(handle->context);
}

int WTCPmatchPortName(const char* portName) { return matchLanPortName(portName); }

// Builds a fresh record, so no flag of an earlier status survives. Each of the three bits also
// sets offline: 0x03 gives paper empty, cover open and offline, while 0x00 leaves all of them
// clear. status must not be null, since its old raw bytes are read.
void decodePortableStatus(std::uint8_t b, VuvaPrinterStatus_2* status) {
  VuvaPrinterStatus_2 s{};
  s.rawLength = 1;
  s.raw[0] = b;
  if (b & 0x01) {
    s.offline = 1;
    s.receiptPaperEmpty = 1;
  }
  if (b & 0x04) {
    s.offline = 1;
    s.receiptBlackMarkDetection = 1;
  }
  if (b & 0x02) {
    s.coverOpen = 1;
    s.offline = 1;
  }
  // The raw bytes behind the first keep what the caller's record held.
  std::memcpy(s.raw + 1, status->raw + 1, sizeof s.raw - 1);
  *status = s;
}

// A rejected name or address leaves the handle as it was; after that its kind stays Portable even
// when the open fails. The time-out is looked at only after a failed attempt, so even 0 allows one
// try.
LanPortHandle* WTCPopenPort(LanPortHandle* handle, const char* portName, const char* cleanedSettings,
                            std::uint32_t timeoutMillis) {
  if (handle == nullptr || !WTCPmatchPortName(portName)) return nullptr;
  ignoreSigpipe();
  // Skipping four characters relies on the name match above having accepted the name.
  const auto address = parseIPv4Address(portName + 4, kPrintPort);
  if (!address) return nullptr;
  const char* settings = cleanedSettings ? cleanedSettings : "";
  auto* c = new PortableTcpPortContext;
  const SettingsLetters letters = settingsLetters(settings);
  c->keepNagle = letters.keepNagle;
  c->keepAlive = letters.keepAlive;
  c->printerAddress = *address;
  c->ioTimeoutMillis = timeoutMillis;
  c->endCheckedBlockTimeoutMillis = timeoutMillis;
  handle->kind = LanTransportKind::Portable;
  handle->context = c;

  const TimeOfDay start = timeOfDay();
  while (!WTCPgetSocket(handle)) {
    // The product is taken in 64 bits because milliseconds times 1000 can pass the 32-bit range:
    // 5,000,000 ms is 5,000,000,000 microseconds.
    if (std::uint64_t{getElapsedUsec(start.seconds, start.microseconds)} >= std::uint64_t{timeoutMillis} * 1000U) {
      delete c;
      handle->context = nullptr;
      return nullptr;
    }
    platform::log("- Retry");
    platform::sleepFor(kPause);
  }
  if (!CheckFirmware(handle)) {
    // A connection may be open by now, so this goes through the full close and not the bare delete
    // used above.
    WTCPClosePort(handle);
    return nullptr;
  }
  return handle;
}

// Call this only while no connection is open: the descriptor is overwritten, not closed.
// ensureConnected tests for that, and the open calls it only until the first success.
int WTCPgetSocket(LanPortHandle* handle) {
  PortableTcpPortContext* c = portableContext(handle);
  if (c == nullptr) return 0;
  // Explicit congestion notification has no per-socket switch here; the
  // system's setting applies.
  c->socket = connectWithin(c->printerAddress, c->ioTimeoutMillis);
  if (c->socket < 0) return 0;
  // A connection that cannot take its options is given up, so none is used with other settings
  // than those asked for.
  if (!setConnectionOptions(c->socket, {c->keepNagle, c->keepAlive})) {
    closeConnection(c);
    return 0;
  }
  return 1;
}

// First repeats the status request until at least one byte comes back, whatever its value, then
// asks once for the identification. It uses the Socket calls, so a connection lost on the way is
// not reopened and the check fails. The firmware text is stored only when the identification
// passes.
int CheckFirmware(LanPortHandle* handle) {
  PortableTcpPortContext* c = portableContext(handle);
  if (c == nullptr) return 0;
  std::uint8_t answer[kAnswerRoom];
  const TimeOfDay start = timeOfDay();
  bool answered = false;
  while (std::uint64_t{getElapsedUsec(start.seconds, start.microseconds)} < std::uint64_t{c->ioTimeoutMillis} * 1000U) {
    std::memset(answer, 0, sizeof answer);
    std::uint32_t count = 0;
    if (WTCPwriteSocket(handle, kPortableStatusRequest, sizeof kPortableStatusRequest, &count) &&
        count == sizeof kPortableStatusRequest) {
      platform::sleepFor(std::chrono::microseconds(100));
      if (WTCPreadSocket(handle, answer, sizeof answer, &count) && count >= 1) {
        answered = true;
        break;
      }
    }
    if (c->socket < 0) break;  // the connection is gone: no answer can come
  }
  if (!answered) return 0;

  std::uint32_t count = 0;
  // A request sent only in part is treated as a failure, as its answer could not be relied on.
  if (!WTCPwriteSocket(handle, kIdentificationRequest, sizeof kIdentificationRequest, &count) ||
      count != sizeof kIdentificationRequest) {
    return 0;
  }
  platform::sleepFor(std::chrono::microseconds(100));
  std::memset(answer, 0, sizeof answer);
  const std::size_t got = readIdentification(c, answer);
  std::string firmware;
  if (!parsePortableIdentification(answer, got, &firmware)) return 0;
  c->firmware = std::move(firmware);
  return 1;
}

// The length test comes first, so n - 2 cannot wrap below zero. "ZA-Z3 V2" followed by a line end
// and a NUL is 10 bytes, which gives a length of 8 and the text "ZA-Z3 V2". On false, firmware is
// left alone.
bool parsePortableIdentification(const std::uint8_t* answer, std::size_t n, std::string* firmware) {
  if (answer == nullptr || n < 5 || std::memcmp(answer, "ZA-Z3", 5) != 0) return false;
  const std::size_t length = n - 2;
  // The text ends at its first NUL, like the C text it is kept as.
  const void* nul = std::memchr(answer, 0, length);
  firmware->assign(reinterpret_cast<const char*>(answer),
                   nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - answer) : length);
  return true;
}

// A result of 1 means only that the send did not fail; count may be below size, so callers compare
// the two. count may be null.
int WTCPwriteSocket(LanPortHandle* handle, const std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count) {
  PortableTcpPortContext* c = portableContext(handle);
  if (count) *count = 0;
  if (c == nullptr || c->socket < 0 || (buffer == nullptr && size > 0)) return 0;
  const long n = sendUntil(c->socket, buffer, size, deadlineAfter(c->ioTimeoutMillis));
  if (n < 0) {
    closeConnection(c);
    return 0;
  }
  if (count) *count = static_cast<std::uint32_t>(n);
  return 1;
}

int WTCPwritePort(LanPortHandle* handle, const std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count) {
  if (count) *count = 0;
  if (!ensureConnected(handle)) return 0;
  return WTCPwriteSocket(handle, buffer, size, count);
}

// Goes on from the first unsent byte until everything is accepted: if 5 of 12 bytes go out, the
// next write starts at offset 5 with 7 left. A failed write is not repeated. On a result of 0 the
// count is 0 too, although some bytes may already have gone.
int WTCPwriteWithRetry(LanPortHandle* handle, const std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count) {
  PortableTcpPortContext* c = portableContext(handle);
  if (count) *count = 0;
  if (c == nullptr) return 0;
  const TimeOfDay start = timeOfDay();
  std::uint32_t total = 0;
  std::uint32_t n = 0;
  if (!WTCPwritePort(handle, buffer, size, &n)) return 0;
  total = n;
  while (total < size) {
    // Whole seconds only: a time-out of 2500 ms gives a limit of 2.
    if (moreWholeSecondsThan(start, c->ioTimeoutMillis / 1000)) return 0;
    platform::sleepFor(kPause);
    if (!WTCPwritePort(handle, buffer + total, size - total, &n)) return 0;
    total += n;
  }
  if (count) *count = total;
  return 1;
}

// A result of 1 with a count of 0 means that no byte came and no error was met, so callers must
// look at both.
int WTCPreadSocket(LanPortHandle* handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count) {
  PortableTcpPortContext* c = portableContext(handle);
  if (count) *count = 0;
  if (c == nullptr || c->socket < 0 || (buffer == nullptr && size > 0)) return 0;
  const long n = receiveUntil(c->socket, buffer, size, deadlineAfter(c->ioTimeoutMillis));
  if (n < 0) {
    closeConnection(c);
    return 0;
  }
  if (count) *count = static_cast<std::uint32_t>(n);
  return 1;
}

int WTCPreadPort(LanPortHandle* handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count) {
  if (count) *count = 0;
  if (!ensureConnected(handle)) return 0;
  return WTCPreadSocket(handle, buffer, size, count);
}

int WTCPreadPortWithin(LanPortHandle* handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* count,
                       std::uint32_t waitMillis) {
  if (count) *count = 0;
  if (!ensureConnected(handle)) return 0;
  // Needs no null test, because ensureConnected has already failed for a handle without a context.
  PortableTcpPortContext* c = portableContext(handle);
  if (buffer == nullptr && size > 0) return 0;
  const int ready = waitReady(c->socket, POLLIN, deadlineAfter(waitMillis));
  if (ready == 0) return 1;  // nothing yet; the connection stays
  if (ready < 0) {
    closeConnection(c);
    return 0;
  }
  // Bytes are ready here, so waitMillis has done its work and the read runs under the I/O
  // time-out.
  return WTCPreadSocket(handle, buffer, size, count);
}

// Tries up to ten times, with nine pauses that add up to 1.8 s. The connection is ensured once,
// before the first try. The caller's record changes only when an answer byte has come.
int WTCPgetParsedStatus(LanPortHandle* handle, VuvaPrinterStatus_2* status) {
  if (status == nullptr || !ensureConnected(handle)) return 0;
  std::uint8_t answer = 0;
  bool got = false;
  for (int attempt = 0; attempt < 10 && !got; ++attempt) {
    std::uint32_t count = 0;
    if (WTCPwriteSocket(handle, kPortableStatusRequest, sizeof kPortableStatusRequest, &count) &&
        count == sizeof kPortableStatusRequest &&
        WTCPreadSocket(handle, &answer, 1, &count) && count == 1) {
      got = true;
      break;
    }
    if (attempt < 9) platform::sleepFor(kPause);
  }
  if (!got) return 0;
  decodePortableStatus(answer, status);
  return 1;
}

// The result says whether a status was had, and online says what it was. An open cover or missing
// paper gives 0 there, since the decoder sets offline for both.
int WTCPgetOnlineStatus(LanPortHandle* handle, std::uint32_t* online) {
  VuvaPrinterStatus_2 status{};
  if (!WTCPgetParsedStatus(handle, &status)) return 0;
  if (online) *online = status.offline == 0 ? 1 : 0;
  return 1;
}

// Gets a status, sends an empty block (begin and end together), waits for its answer, and only
// then sends the begin that opens the real block. Taking the empty block's answer here keeps the
// later end from mistaking it for its own.
int WTCPbeginCheckedBlock(LanPortHandle* handle, VuvaPrinterStatus_2* status) {
  PortableTcpPortContext* c = portableContext(handle);
  if (c == nullptr || status == nullptr) return 0;
  // Both loops below count from this one start, so time spent on the status leaves less for the
  // answer.
  const TimeOfDay start = timeOfDay();
  while (!WTCPgetParsedStatus(handle, status)) {
    if (moreWholeSecondsThan(start, kBeginLimitSeconds)) return 0;
    platform::sleepFor(kPause);
  }
  std::uint8_t reset[12];
  std::memcpy(reset, beginCommand, 6);
  std::memcpy(reset + 6, endCommand, 6);
  std::uint32_t count = 0;
  if (!WTCPwriteWithRetry(handle, reset, sizeof reset, &count) || count < sizeof reset) return 0;
  for (;;) {
    std::uint8_t b = 0;
    // A failed read ends the begin at once, whereas the end tries again until its time-out.
    if (!WTCPreadPort(handle, &b, 1, &count)) return 0;
    if (count == 1) {
      if (isPortableBlockAnswer(b)) break;
      // A printer that keeps sending other bytes must not hold the begin
      // past its limit.
      if (moreWholeSecondsThan(start, kBeginLimitSeconds)) return 0;
      continue;
    }
    if (moreWholeSecondsThan(start, kBeginLimitSeconds)) return 0;
    platform::sleepFor(kPause);
  }
  // More than 5 means that all six bytes of the command went out.
  return WTCPwriteWithRetry(handle, beginCommand, sizeof beginCommand, &count) && count > 5 ? 1 : 0;
}

// Sends the end command, then reads byte by byte until a block answer comes, dropping other bytes.
// A failed read is tried again, and WTCPreadPort reconnects first if the failure closed the
// connection.
int WTCPendCheckedBlock(LanPortHandle* handle, VuvaPrinterStatus_2* status) {
  PortableTcpPortContext* c = portableContext(handle);
  if (c == nullptr || status == nullptr) return 0;
  const TimeOfDay start = timeOfDay();
  std::uint32_t count = 0;
  if (!WTCPwriteWithRetry(handle, endCommand, sizeof endCommand, &count) || count < sizeof endCommand) return 0;
  for (;;) {
    std::uint8_t b = 0;
    const int read = WTCPreadPort(handle, &b, 1, &count);
    // Taken after the read but looked at only once the byte has been tested, so an answer that
    // arrives in the last read still counts.
    const bool late = moreWholeSecondsThan(start, c->endCheckedBlockTimeoutMillis / 1000);
    if (!read) {
      if (late) return 0;
      platform::sleepFor(std::chrono::milliseconds(400));
      continue;
    }
    if (count == 0) {
      if (late) return 0;
      platform::sleepFor(kPause);
      continue;
    }
    if (isPortableBlockAnswer(b)) {
      (void)WTCPgetParsedStatus(handle, status);
      // The block has been answered, so the result is 1 even if the status request fails; the
      // record then keeps what it held.
      return 1;
    }
    if (late) return 0;
  }
}

void WTCPgracefulClose(int socket) { gracefulClose(socket, false); }

int WTCPClosePort(LanPortHandle* handle) { return closeAndFree(handle, portableContext(handle), false); }

// The text belongs to the context, so the pointer must not be used after the port is closed. Null
// until an identification has passed.
const char* WTCPgetFirmwareInformation(LanPortHandle* handle) {
  PortableTcpPortContext* c = portableContext(handle);
  if (c == nullptr || !c->firmware) return nullptr;
  return c->firmware->c_str();
}

std::uint32_t WTCPgetEndCheckedBlockTimeoutMillis(LanPortHandle* handle) {
  PortableTcpPortContext* c = portableContext(handle);
  return c ? c->endCheckedBlockTimeoutMillis : 0;
}

// WTCPendCheckedBlock divides this by 1000, so a value below 1000 gives it a limit of 0 seconds.
void WTCPsetEndCheckedBlockTimeoutMillis(LanPortHandle* handle, std::uint32_t millis) {
  if (PortableTcpPortContext* c = portableContext(handle)) c->endCheckedBlockTimeoutMillis = millis;
}

}  // namespace printer

namespace printer {

// The portable printer has no DIP switches, no button security and no fixed
// print port; its firmware text is read at the open.
const LanTransport kPortableLanTransport = {
    .open = [](LanPortHandle* handle, const char* portName, const LanOpenSettings& settings,
               std::uint32_t ioTimeoutMillis, LanEmulation) {
      // Turns the returned handle into the 1 or 0 the table's callers get; the emulation argument
      // is not used.
      return WTCPopenPort(handle, portName, settings.cleaned, ioTimeoutMillis) != nullptr ? 1 : 0;
    },
    .close = WTCPClosePort,
    .read = WTCPreadPort,
    .readWithin = WTCPreadPortWithin,
    .write = WTCPwritePort,
    .getOnlineStatus = WTCPgetOnlineStatus,
    .getParsedStatus = WTCPgetParsedStatus,
    .beginCheckedBlock = WTCPbeginCheckedBlock,
    .endCheckedBlock = WTCPendCheckedBlock,
    .retrieveFirmwareInformation = [](LanPortHandle*) { return 1; },
    .getFirmwareInformation = WTCPgetFirmwareInformation,
    .retrieveButtonSecurityTimeout = [](LanPortHandle*) { return 0; },
    .getEndCheckedBlockTimeoutMillis = WTCPgetEndCheckedBlockTimeoutMillis,
    .setEndCheckedBlockTimeoutMillis = WTCPsetEndCheckedBlockTimeoutMillis,
};

}  // namespace printer
