#pragma once
// A private D-Bus bus for one test: a dbus-daemon of its own on a socket in
// a fresh temporary folder, started and ended by its PID. While it runs,
// DBUS_SYSTEM_BUS_ADDRESS names it (the previous value comes back after).

#include <sys/types.h>

#include <optional>
#include <string>

namespace tests {

class PrivateBus {
 public:
  PrivateBus() = default;
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // False, with the reason, when the daemon cannot be started here.
  bool start(std::string* reason);
  void stop();
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string folder_;
  std::string address_;
  std::optional<std::string> previous_;
};

// Points DBUS_SYSTEM_BUS_ADDRESS somewhere else for a scope.
class ScopedSystemBusAddress {
 public:
  explicit ScopedSystemBusAddress(const std::string& address);
  ~ScopedSystemBusAddress();
  ScopedSystemBusAddress(const ScopedSystemBusAddress&) = delete;
  ScopedSystemBusAddress& operator=(const ScopedSystemBusAddress&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace tests
