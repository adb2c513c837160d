#pragma once
// One printer a search found: the name to open it by, its MAC address and its
// model. Immutable, so it can be read from any thread.

#include <cstddef>
#include <functional>
#include <string>

namespace printer {

struct PortInfo final {
 public:
  PortInfo(std::string portName, std::string macAddress, std::string modelName);

  // "TCP:" and a dotted IPv4 address, "BT:" or "USB:" and an accessory name,
  // or "BLE:" and a device name.
  const std::string& portName() const { return portName_; }
  // LAN: six lower-case hex pairs joined by ":"; may be "".
  const std::string& macAddress() const { return macAddress_; }
  const std::string& modelName() const { return modelName_; }

  // Equal when all three texts are.
  bool isEqual(const PortInfo& other) const;
  bool operator==(const PortInfo& other) const { return isEqual(other); }
  // The exclusive-or of the three texts' hashes.
  std::size_t hash() const;
  // "<address>\n    portName = ...\n    macAddress = ...\n    modelName = ...\n"
  std::string description() const;

 private:
  std::string portName_;
  std::string macAddress_;
  std::string modelName_;
};

}  // namespace printer

template <>
struct std::hash<printer::PortInfo> {
  std::size_t operator()(const printer::PortInfo& info) const noexcept { return info.hash(); }
};
