/*
 * Lists the machine's network interfaces and derives a broadcast address from them. Records come
 * from a replaceable source guarded by a mutex, or from the system list when none is set. The
 * choice of interface and the address texts work on those records alone, so a replaced source
 * steers both.
 */
#include "printer/ioport/search/broadcast_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/log.h"

namespace printer {

namespace {

bool isCandidate(const InterfaceRecord& r) {
  const unsigned needed = IFF_UP | IFF_RUNNING | IFF_BROADCAST;
  return (r.flags & needed) == needed && (r.flags & IFF_LOOPBACK) == 0 && r.address && r.netmask;
}

// A function-local static is built on first use, so the mutex and the source below are ready even
// for callers running during static initialisation.
std::mutex& sourceMutex() {
  static std::mutex m;
  return m;
}
InterfaceRecordSource& source() {
  static InterfaceRecordSource s;
  return s;
}

// The family is checked before the bytes are read as IPv4. A null address is expected here, since
// getifaddrs may leave it out for an interface.
std::optional<std::uint32_t> ipv4Of(const sockaddr* address) {
  if (address == nullptr || address->sa_family != AF_INET) return std::nullopt;
  sockaddr_in in;
  std::memcpy(&in, address, sizeof in);
  return in.sin_addr.s_addr;
}

}  // namespace

std::uint32_t chooseBroadcastAddress(const std::vector<InterfaceRecord>& records) {
  const InterfaceRecord* chosen = nullptr;
  // The prefix is the outer loop, so its rank beats list order: an "en" record at the end wins
  // over an "eth" record at the front. Among equal prefixes the first record wins.
  for (std::string_view prefix : {"en", "eth", "wl", ""}) {
    for (const auto& r : records) {
      if (isCandidate(r) && std::string_view(r.name).starts_with(prefix)) {
        chosen = &r;
        break;
      }
    }
    if (chosen != nullptr) break;
  }
  if (chosen == nullptr) return 0;
  // Works bit by bit, so no byte swapping is needed. An address byte 20 under mask byte 240 gives
  // 20 | 15 = 31, and under mask byte 0 it gives 255.
  return *chosen->address | ~*chosen->netmask;
}

std::optional<std::vector<InterfaceRecord>> readInterfaceRecords() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    platform::log(std::string("getifaddrs: ") + std::strerror(errno));
    return std::nullopt;
  }
  std::vector<InterfaceRecord> records;
  for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    InterfaceRecord r;
    r.name = a->ifa_name != nullptr ? a->ifa_name : "";
    r.flags = a->ifa_flags;
    r.address = ipv4Of(a->ifa_addr);
    if (r.address) r.netmask = ipv4Of(a->ifa_netmask);
    records.push_back(std::move(r));
  }
  ::freeifaddrs(list);
  return records;
}

InterfaceRecordSource setInterfaceRecordSource(InterfaceRecordSource s) {
  std::lock_guard<std::mutex> g(sourceMutex());
  // After the swap s holds the former source, which the caller can hand back later to restore it.
  std::swap(source(), s);
  return s;
}

std::optional<std::vector<InterfaceRecord>> interfaceRecords() {
  InterfaceRecordSource s;
  {
    std::lock_guard<std::mutex> g(sourceMutex());
    // Copied under the lock but called outside it, so a slow source blocks nobody and a source may
    // itself call setInterfaceRecordSource without deadlock.
    s = source();
  }
  return s ? s() : readInterfaceRecords();
}

std::vector<std::string> localIPv4Addresses() {
  std::vector<std::string> texts;
  const auto records = interfaceRecords();
  // An unreadable list gives the same empty result as a machine without IPv4 addresses.
  if (!records) return texts;
  for (const auto& r : *records) {
    if (!r.address) continue;
    in_addr address{};
    address.s_addr = *r.address;
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &address, text, sizeof text) != nullptr) texts.emplace_back(text);
  }
  return texts;
}

}  // namespace printer
