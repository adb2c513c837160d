#pragma once
// Where a write by port name gets its port and gives it back: the port
// facade's registry (DAZera::getPort and releasePort), unless a test puts a
// double in its place.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "printer/ioport/facade/da_zera.h"

namespace bridge {

struct PortRegistry {
  std::function<std::shared_ptr<printer::DAZera>(const std::optional<std::string>& portName,
                                                 const std::optional<std::string>& portSettings,
                                                 std::uint32_t timeoutMillis)>
      getPort;
  std::function<void(std::shared_ptr<printer::DAZera>& port)> releasePort;

  // DAZera::getPort and DAZera::releasePort.
  static PortRegistry facade();
};

}  // namespace bridge
