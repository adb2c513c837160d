/*
 * Checks the port name, chooses a module manager by device type and passes the calls on to the
 * manager it owns. The facade keeps no setting itself: setters go to the manager's copy, and apply
 * carries that copy to the module. Callers therefore open first, load, change values and then
 * apply, because a load after a change would overwrite it.
 */
#include "printer/ioport/bluetooth_settings/rz_bluetooth_manager.h"

#include "platform/log.h"
#include "printer/ioport/bluetooth_settings/connectblue_bluetooth_manager.h"
#include "printer/ioport/bluetooth_settings/vuva_bluetooth_manager.h"
#include "printer/ioport/facade/port_settings.h"

namespace printer {

std::unique_ptr<RZBluetoothManager> RZBluetoothManager::initWithPortName(const std::string& portName,
                                                                         std::int32_t deviceType) {
  // The name is refused only when both prefixes are missing, and before a manager is made:
  // "BT:Front" passes, "tcp:Front" does not.
  if (!startsWithNoCase(portName, "bt:") && !startsWithNoCase(portName, "ble:")) {
    platform::log(portName + " is not bluetooth port name.");
    return nullptr;
  }
  // Stays null when the switch matches no case. A device type of 9, for example, still yields a
  // facade, just one without a manager; a null result comes only from the port name check.
  std::unique_ptr<VUVABluetoothSetting> manager;
  switch (static_cast<BluetoothManagerDeviceType>(deviceType)) {
    case BluetoothManagerDeviceType::ConnectBlue:
    case BluetoothManagerDeviceType::ConnectBlue3:
      manager = std::make_unique<CONNECTBLUEBluetoothManager>(portName);
      break;
    case BluetoothManagerDeviceType::Vuva: manager = std::make_unique<VUVABluetoothManager>(portName); break;
  }
  // The constructor is private, so make_unique could not call it. Ownership of the manager moves
  // into the facade.
  return std::unique_ptr<RZBluetoothManager>(new RZBluetoothManager(std::move(manager), deviceType));
}

// Every forwarding answers the empty value without a manager.
#define FORWARD(type, name, empty) \
  type RZBluetoothManager::name() const { return p_manager ? p_manager->name() : empty; }
// The type may be a const reference, so a string reaches the manager without a copy being made
// here.
#define FORWARD_SET(type, name)                    \
  void RZBluetoothManager::name(type value) {      \
    if (p_manager) p_manager->name(value);         \
  }

bool RZBluetoothManager::open() { return p_manager && p_manager->open(); }
// Passing true asks for the copy to be filled from the module, which discards setter changes not
// yet applied.
bool RZBluetoothManager::loadSetting() { return p_manager && p_manager->loadSettingWithUpdateSetting(true); }
bool RZBluetoothManager::apply() { return p_manager && p_manager->apply(); }
void RZBluetoothManager::close() {
  if (p_manager) p_manager->close();
}
// The last argument is the answer without a manager. For capabilities it is Supported, so that
// answer alone does not prove that a module is behind the facade; manager() does.
FORWARD(std::string, portName, std::string())
FORWARD(bool, opened, false)
FORWARD(std::string, deviceName, std::string())
FORWARD_SET(const std::string&, setDeviceName)
FORWARD(std::string, iOSPortName, std::string())
FORWARD_SET(const std::string&, setIOSPortName)
FORWARD(bool, autoConnect, false)
FORWARD_SET(bool, setAutoConnect)
FORWARD(BluetoothSecurityType, security, BluetoothSecurityType::Disable)
FORWARD_SET(BluetoothSecurityType, setSecurity)
FORWARD(bool, pairingPermission, false)
FORWARD_SET(bool, setPairingPermission)
FORWARD(std::optional<std::string>, pinCode, std::nullopt)
FORWARD_SET(const std::optional<std::string>&, setPinCode)
FORWARD(bool, discoveryPermission, false)
FORWARD_SET(bool, setDiscoveryPermission)
FORWARD(bool, bluetoothDiagnosticMode, false)
FORWARD_SET(bool, setBluetoothDiagnosticMode)
FORWARD(BluetoothSettingCapability, deviceNameCapability, BluetoothSettingCapability::Supported)
FORWARD(BluetoothSettingCapability, iOSPortNameCapability, BluetoothSettingCapability::Supported)
FORWARD(BluetoothSettingCapability, autoConnectCapability, BluetoothSettingCapability::Supported)
FORWARD(BluetoothSettingCapability, securityTypeCapability, BluetoothSettingCapability::Supported)
FORWARD(BluetoothSettingCapability, pairingPermissionCapability, BluetoothSettingCapability::Supported)
FORWARD(BluetoothSettingCapability, pinCodeCapability, BluetoothSettingCapability::Supported)
FORWARD(BluetoothSettingCapability, discoveryPermissionCapability, BluetoothSettingCapability::Supported)
FORWARD(BluetoothSettingCapability, bluetoothDiagnosticModeCapability, BluetoothSettingCapability::Supported)

#undef FORWARD
#undef FORWARD_SET

std::unique_ptr<RZBluetoothManager> RZBluetoothManagerFactory::getManager(const std::string& portName,
                                                                           LumbraExtEmulation emulation) {
  // Both branches hand on a device type that has a manager, so a facade made here lacks none. A
  // new emulation gets the Vuva manager unless it is listed above the default.
  switch (emulation) {
    case LumbraExtEmulation::VuvaLine:
    case LumbraExtEmulation::EscPos:
    case LumbraExtEmulation::VuvaDotImpact:
      return RZBluetoothManager::initWithPortName(portName, static_cast<std::int32_t>(BluetoothManagerDeviceType::ConnectBlue));
    default:
      return RZBluetoothManager::initWithPortName(portName, static_cast<std::int32_t>(BluetoothManagerDeviceType::Vuva));
  }
}

}  // namespace printer
