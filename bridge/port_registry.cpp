/*
 * Fills a PortRegistry with two captureless lambdas that forward to DAZera's static getPort and
 * releasePort, the port by reference.
 */
#include "bridge/port_registry.h"

namespace bridge {

PortRegistry PortRegistry::facade() {
  return {[](const std::optional<std::string>& name, const std::optional<std::string>& settings,
             std::uint32_t timeoutMillis) { return printer::DAZera::getPort(name, settings, timeoutMillis); },
          [](std::shared_ptr<printer::DAZera>& port) { printer::DAZera::releasePort(port); }};
}

}  // namespace bridge
