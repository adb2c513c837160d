/*
 * Compares, hashes and prints a found printer by its three texts.
 */
#include "printer/ioport/search/port_info.h"

#include <cstdio>

namespace printer {

PortInfo::PortInfo(std::string portName, std::string macAddress, std::string modelName)
    : portName_(std::move(portName)), macAddress_(std::move(macAddress)), modelName_(std::move(modelName)) {}

bool PortInfo::isEqual(const PortInfo& other) const {
  return this == &other ||
         (portName_ == other.portName_ && macAddress_ == other.macAddress_ && modelName_ == other.modelName_);
}

// Uses the same three texts as isEqual, so equal objects hash alike, as unordered containers
// require. Exclusive-or ignores which field a text came from, so swapped texts collide and
// equality must tell them apart.
std::size_t PortInfo::hash() const {
  const std::hash<std::string> h;
  return h(portName_) ^ h(macAddress_) ^ h(modelName_);
}

std::string PortInfo::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return std::string(address) + "\n    portName = " + portName_ + "\n    macAddress = " + macAddress_ +
         "\n    modelName = " + modelName_ + "\n";
}

}  // namespace printer
