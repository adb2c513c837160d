/*
 * Keeps one process-wide map from printer name to peripheral identifier. Each access takes the
 * same mutex and hands out a copy, so no caller holds a reference into the map.
 */
#include "printer/ioport/ble/ble_port_manager.h"

namespace printer {

VUVA_BLEPortManager& VUVA_BLEPortManager::sharedManager() {
  // Made once; the language makes a first use from two threads wait for one.
  static VUVA_BLEPortManager* manager = new VUVA_BLEPortManager();
  return *manager;
}

std::map<std::string, std::string> VUVA_BLEPortManager::uuidList() const {
  std::lock_guard<std::mutex> g(mutex_);
  return uuidList_;
}

std::optional<std::string> VUVA_BLEPortManager::identifierForName(const std::string& name) const {
  std::lock_guard<std::mutex> g(mutex_);
  auto it = uuidList_.find(name);
  if (it == uuidList_.end()) return std::nullopt;
  return it->second;
}

bool VUVA_BLEPortManager::rememberIdentifier(const std::string& name, const std::string& identifier) {
  std::lock_guard<std::mutex> g(mutex_);
  // emplace leaves an existing entry as it is, so replacing an identifier takes forgetName first.
  return uuidList_.emplace(name, identifier).second;
}

void VUVA_BLEPortManager::forgetName(const std::string& name) {
  std::lock_guard<std::mutex> g(mutex_);
  uuidList_.erase(name);
}

}  // namespace printer
