#pragma once
// Which local interface is "the LAN", and its IPv4 broadcast address.
//
// Linux names its interfaces freely, so the choice goes by kind and name:
// the candidates are interfaces that are up and running, not loopback, able
// to broadcast, with an IPv4 address and net mask. The first whose name
// begins with "en" wins, else the first "eth...", else the first "wl...",
// else the first candidate at all (such as a bridge holding the LAN address).
// The broadcast address is the address with every bit set that the mask
// clears.
//
// The choice is a pure function over interface records; where the records
// come from can be replaced (tests feed their own, so that no search ever
// broadcasts on the machine's real interfaces).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace printer {

// One address of one interface, as the interface list gives it.
struct InterfaceRecord {
  std::string name;
  unsigned flags = 0;                     // IFF_UP, IFF_RUNNING, IFF_LOOPBACK, IFF_BROADCAST, ...
  std::optional<std::uint32_t> address;  // IPv4, network byte order
  std::optional<std::uint32_t> netmask;  // network byte order
};

// The broadcast address of the chosen interface in network byte order; 0
// when no record is a candidate.
std::uint32_t chooseBroadcastAddress(const std::vector<InterfaceRecord>& records);

// The machine's interface list, one record per address; nothing when it
// cannot be read (logged with the system error).
std::optional<std::vector<InterfaceRecord>> readInterfaceRecords();

using InterfaceRecordSource = std::function<std::optional<std::vector<InterfaceRecord>>()>;
// Replaces the source of interface records (empty: the machine's list);
// returns the one it replaces.
InterfaceRecordSource setInterfaceRecordSource(InterfaceRecordSource source);
// The records from the source in use.
std::optional<std::vector<InterfaceRecord>> interfaceRecords();

// The dotted texts of every local IPv4 address, from the same records.
std::vector<std::string> localIPv4Addresses();

// Installs a source for the life of a scope.
class ScopedInterfaceRecordSource {
 public:
  explicit ScopedInterfaceRecordSource(InterfaceRecordSource source)
      : previous_(setInterfaceRecordSource(std::move(source))) {}
  ~ScopedInterfaceRecordSource() { setInterfaceRecordSource(std::move(previous_)); }
  ScopedInterfaceRecordSource(const ScopedInterfaceRecordSource&) = delete;
  ScopedInterfaceRecordSource& operator=(const ScopedInterfaceRecordSource&) = delete;

 private:
  InterfaceRecordSource previous_;
};

}  // namespace printer
