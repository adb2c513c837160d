#pragma once
// The peripheral identifier under which each Bluetooth LE printer name was
// last connected, for the whole process, so that a later open reaches the
// printer without scanning.

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace printer {

class VUVA_BLEPortManager {
 public:
  // The one manager of the process, made empty on first use (safe when
  // several threads ask first at once).
  static VUVA_BLEPortManager& sharedManager();

  VUVA_BLEPortManager(const VUVA_BLEPortManager&) = delete;
  VUVA_BLEPortManager& operator=(const VUVA_BLEPortManager&) = delete;

  // A copy of the list: printer name (the port name after "BLE:") to
  // peripheral identifier.
  std::map<std::string, std::string> uuidList() const;
  std::optional<std::string> identifierForName(const std::string& name) const;
  // Stores the identifier unless the name already has one; true when stored.
  bool rememberIdentifier(const std::string& name, const std::string& identifier);
  void forgetName(const std::string& name);

 private:
  VUVA_BLEPortManager() = default;

  mutable std::mutex mutex_;
  std::map<std::string, std::string> uuidList_;
};

}  // namespace printer
