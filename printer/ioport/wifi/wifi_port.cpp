// The negotiated LAN port: negotiation, the print connection, writes, reads
// and the status by UDP.

#include "printer/ioport/wifi_port.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "platform/clock.h"
#include "platform/random.h"
#include "printer/ioport/lan_socket.h"
#include "printer/ioport/search/broadcast_address.h"
#include "printer/ioport/wifi/wifi_failures.h"
#include "printer/ioport/wifi/wifi_protocol.h"
#include "printer/ioport/wifi/wifi_replies.h"

namespace printer {

namespace {

constexpr auto kAnswerWait = std::chrono::milliseconds(100);

// The pause before a request is sent again: 300 ms and a random number of
// whole milliseconds below 300, so that clients that started together do not
// keep asking together.
platform::Duration retryPause() {
  return std::chrono::milliseconds(300) + std::chrono::milliseconds(platform::randomBelow(300));
}

// A socket closed when it goes out of scope, unless released.
class OwnedSocket {
 public:
  explicit OwnedSocket(int fd) : fd_(fd) {}
  ~OwnedSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  OwnedSocket(const OwnedSocket&) = delete;
  OwnedSocket& operator=(const OwnedSocket&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// A UDP socket aimed at the printer's port 9100. Being connected, it hears
// only datagrams from there: no other host can answer for the printer.
int openPrinterDatagramSocket(const sockaddr_in& printer) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&printer), sizeof printer) < 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends a request until an answer passes accept, waiting 100 ms for each
// answer and pausing at random between tries; gives up once more whole
// seconds than limitSeconds have passed. The accepted answer's length.
template <std::size_t N, typename Accept>
std::optional<std::size_t> askUntilAccepted(int udp, const std::array<std::uint8_t, N>& request,
                                            std::uint32_t limitSeconds, std::uint8_t* answer, Accept accept) {
  const TimeOfDay start = timeOfDay();
  for (;;) {
    // A refused or failed send is a try without an answer.
    (void)::send(udp, request.data(), N, MSG_NOSIGNAL);
    const long n = receiveUntil(udp, answer, kWiFiAnswerReadSize, platform::now() + kAnswerWait);
    if (n > 0 && accept(answer, static_cast<std::size_t>(n))) return static_cast<std::size_t>(n);
    if (moreWholeSecondsThan(start, limitSeconds)) return std::nullopt;
    platform::sleepFor(retryPause());
  }
}

bool outsideBuffer(std::size_t bufferLength, std::uint32_t offset, std::uint32_t size) {
  return static_cast<std::uint64_t>(offset) + size > bufferLength;
}

}  // namespace

// --- Making and closing -----------------------------------------------------------

WiFiPort::WiFiPort(const std::string& address, std::uint32_t ioTimeoutMillis, bool doNagle, bool doKeepAlive)
    : DAZera(ioTimeoutMillis), m_doNagel(doNagle), m_doKeepAlive(doKeepAlive), m_ipAddress(address) {
  if (const auto parsed = parseIPv4Address(address.c_str(), kWiFiPrinterPort)) m_address = *parsed;
}

std::shared_ptr<WiFiPort> WiFiPort::init(const std::string& address, std::uint32_t ioTimeoutMillis, bool doNagle,
                                         bool doKeepAlive) {
  std::shared_ptr<WiFiPort> port(new WiFiPort(address, ioTimeoutMillis, doNagle, doKeepAlive));
  if (!port->getSocket()) return nullptr;
  return port;
}

WiFiPort::~WiFiPort() { gracefulClose(); }

bool WiFiPort::getSocket() {
  gracefulClose();
  ignoreSigpipe();
  if (!parseIPv4Address(m_ipAddress.c_str(), kWiFiPrinterPort)) return false;

  // The print connection's socket, bound first so that its port can be
  // announced.
  OwnedSocket tcp(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (tcp.get() < 0) return false;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t localLength = sizeof local;
  if (::bind(tcp.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0 ||
      ::getsockname(tcp.get(), reinterpret_cast<sockaddr*>(&local), &localLength) < 0) {
    return false;
  }
  const std::uint16_t localPort = ntohs(local.sin_port);

  {
    OwnedSocket udp(openPrinterDatagramSocket(m_address));
    if (udp.get() < 0) return false;
    const std::vector<std::string> localAddresses = localIPv4Addresses();
    std::uint8_t answer[kWiFiAnswerReadSize];
    const auto n = askUntilAccepted(udp.get(), wiFiConnectionRequest(localPort), ioLimitSeconds(), answer,
                                    [&](const std::uint8_t* a, std::size_t length) {
                                      return isWiFiConnectionAnswer(a, length, localPort, localAddresses);
                                    });
    if (!n) return false;
    // An answer with more status bytes than a record holds brings none.
    takeWiFiAnswerStatus(answer, *n, &m_status);
  }

  if (!connectWithin(tcp.get(), m_address, timeoutMillis())) return false;
  m_primarySocket = tcp.release();
  if (!setConnectionOptions(m_primarySocket, {m_doNagel ? 1U : 0U, m_doKeepAlive ? 1U : 0U})) {
    gracefulClose();
    return false;
  }
  return true;
}

void WiFiPort::gracefulClose() {
  if (m_primarySocket < 0) return;
  // A printer that keeps sending cannot hold the close: the drain gives up
  // after about 2 s.
  printer::gracefulClose(std::exchange(m_primarySocket, -1), false);
}

bool WiFiPort::ensureConnected() { return m_primarySocket >= 0 || getSocket(); }

// --- Writes and reads ---------------------------------------------------------------

void WiFiPort::startTransfer(const void* buffer, std::size_t bufferLength, std::uint32_t offset, std::uint32_t size,
                             const char* failure, const char* operation) {
  if ((buffer == nullptr && size > 0) || outsideBuffer(bufferLength, offset, size)) raiseWiFi(failure, operation);
  if (!ensureConnected()) raiseWiFi(kFailedToConnect, operation);
}

std::size_t WiFiPort::receiveOrClose(std::uint8_t* into, std::size_t size, platform::TimePoint deadline) {
  const long n = receiveUntil(m_primarySocket, into, size, deadline);
  if (n < 0) {
    gracefulClose();
    raiseWiFi(kFailedToReceiveData, "readPort");
  }
  return static_cast<std::size_t>(n);
}

std::uint32_t WiFiPort::writePort(const std::uint8_t* buffer, std::size_t bufferLength, std::uint32_t offset,
                                  std::uint32_t size) {
  startTransfer(buffer, bufferLength, offset, size, kFailedToWriteData, "writePort");
  const std::size_t chunk = std::min<std::size_t>(size, kWiFiWriteChunk);
  if (chunk == 0) return 0;
  const long n = sendUntil(m_primarySocket, buffer + offset, chunk, deadlineAfter(timeoutMillis()));
  if (n < 0) {
    gracefulClose();
    raiseWiFi(kFailedToWriteData, "writePort");
  }
  return static_cast<std::uint32_t>(n);
}

std::uint32_t WiFiPort::readPort(std::uint8_t* buffer, std::size_t bufferLength, std::uint32_t offset,
                                 std::uint32_t size) {
  startTransfer(buffer, bufferLength, offset, size, kFailedToReceiveData, "readPort");
  if (size == 0) return 0;
  return static_cast<std::uint32_t>(receiveOrClose(buffer + offset, size, deadlineAfter(timeoutMillis())));
}

std::uint32_t WiFiPort::readPortWithin(std::uint8_t* buffer, std::size_t bufferLength, std::uint32_t offset,
                                       std::uint32_t size, std::uint32_t waitMillis) {
  startTransfer(buffer, bufferLength, offset, size, kFailedToReceiveData, "readPort");
  if (size == 0) return 0;
  // Nothing began in time: the connection stays.
  if (waitReady(m_primarySocket, POLLIN, deadlineAfter(waitMillis)) == 0) return 0;
  std::uint8_t* into = buffer + offset;
  const platform::TimePoint deadline = deadlineAfter(timeoutMillis());
  std::size_t got = receiveOrClose(into, size, deadline);
  // The rest of a status block that has begun, as far as there is room; a
  // block that does not come whole in time is left as it is.
  for (long n = static_cast<long>(got); n > 0 && got < size;) {
    const std::size_t missing = unfinishedStatusBlock(into, got);
    if (missing == 0) break;
    n = receiveUntil(m_primarySocket, into + got, std::min<std::size_t>(missing, size - got), deadline);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  return static_cast<std::uint32_t>(got);
}

// --- Status -------------------------------------------------------------------------

void WiFiPort::takeStatus(VuvaPrinterStatus_2* status) {
  static constexpr const char* kOperation = "getParsedStatus";
  if (!ensureConnected()) raiseWiFi(kFailedToConnect, kOperation);
  OwnedSocket udp(openPrinterDatagramSocket(m_address));
  if (udp.get() < 0) raiseWiFi(kCouldNotInitializeUdp, kOperation);
  std::uint8_t answer[kWiFiAnswerReadSize];
  const auto n = askUntilAccepted(udp.get(), kWiFiStatusRequest, ioLimitSeconds(), answer, isWiFiStatusAnswer);
  if (!n) throw PortException(kStatusByUdpTimedOut);
  takeWiFiAnswerStatus(answer, *n, &m_status);
  *status = m_status;
}

void WiFiPort::getParsedStatus(void* status, std::uint32_t level) {
  VuvaPrinterStatus_2 record{};
  takeStatus(&record);
  if (status != nullptr) ConvertPrinterStatus2(&record, status, level);
}

bool WiFiPort::getOnlineStatus() {
  try {
    VuvaPrinterStatus_2 status{};
    getParsedStatus(&status, 2);
    return status.offline != 1;
  } catch (...) {
    return false;
  }
}

bool WiFiPort::isPrintEndCounter(const std::uint8_t* bytes, std::int32_t length, std::uint8_t expected) {
  return findPrintEndCounter(bytes, length, expected);
}

std::string WiFiPort::firmwareInformation() const { return firmware_; }

std::optional<std::vector<Bytes>> WiFiPort::dipSwitchInformation() const { return dipSwitches_; }

}  // namespace printer
