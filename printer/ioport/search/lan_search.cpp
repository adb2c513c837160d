// The LAN search: the printer search request broadcast to UDP port 22222,
// again every 3 s, and the answers collected, one printer per MAC address.
// It ends at the first 2 s of silence once 5 s have passed, and 10 s after
// its start at the latest, so that a printer that never stops answering
// cannot hold it.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>

#include "platform/clock.h"
#include "platform/log.h"
#include "printer/ioport/facade/da_zera.h"
#include "printer/ioport/lan_socket.h"
#include "printer/ioport/printer_search_request.h"
#include "printer/ioport/search/broadcast_address.h"
#include "printer/ioport/search/search_answer.h"

namespace printer {

namespace {

using namespace std::chrono_literals;

constexpr auto kResendEvery = 3s;
constexpr auto kReceiveWait = 2s;
constexpr auto kQuietAfter = 5s;
constexpr auto kLongest = 10s;

void logSystemError(const char* prefix) { platform::log(std::string(prefix) + std::strerror(errno)); }

}  // namespace

std::uint32_t DAZera::wifiBroadcastAddress() {
  const auto records = interfaceRecords();
  return records ? chooseBroadcastAddress(*records) : 0;
}

bool DAZera::searchEthernetPrinter(std::vector<PortInfo>* array) {
  if (array == nullptr) return false;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    logSystemError("socket(): ");
    return false;
  }
  const std::uint32_t broadcast = wifiBroadcastAddress();
  if (broadcast == 0) {
    platform::log("Failed to get broadcast address");
    ::close(fd);
    return false;
  }
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_port = htons(kPrinterSearchPort);
  destination.sin_addr.s_addr = broadcast;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);

  const platform::TimePoint start = platform::now();
  const platform::TimePoint last = start + kLongest;
  std::set<std::string> seen;
  std::vector<PortInfo> found;
  long sent = 0;
  for (;;) {
    const platform::TimePoint now = platform::now();
    if (now >= last) break;
    if ((now - start) / kResendEvery >= sent) {
      if (::sendto(fd, kPrinterSearchRequest.data(), kPrinterSearchRequest.size(), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&destination), sizeof destination) < 0) {
        const int error = errno;
        logSystemError("sendto: ");
        platform::log("errno = " + std::to_string(error));
      }
      ++sent;
    }
    std::uint8_t answer[1024] = {};
    const long n = receiveUntil(fd, answer, sizeof answer, std::min(now + kReceiveWait, last));
    if (n >= 1) {
      if (auto info = readSearchAnswer(answer, static_cast<std::size_t>(n))) {
        if (seen.insert(info->macAddress()).second) found.push_back(std::move(*info));
      }
      continue;
    }
    if (platform::now() - start > kQuietAfter) break;
  }
  array->insert(array->end(), found.begin(), found.end());
  ::close(fd);
  return true;
}

}  // namespace printer
