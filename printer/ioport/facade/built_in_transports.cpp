/*
 * Supplies the default set of functions that make the concrete ports, so the facade can work with
 * transport interfaces alone. The Bluetooth, USB and LE entries only construct an object;
 * DAZera::openUnderLock opens it afterwards and owns it from then on.
 */
#include "printer/ioport/accessory/external_accessory_port.h"
#include "printer/ioport/accessory/usb_port.h"
#include "printer/ioport/accessory/wbluetooth_port.h"
#include "printer/ioport/ble/ble_port.h"
#include "printer/ioport/facade/transport_factories.h"
#include "printer/ioport/wifi_port.h"

namespace printer {

PortTransportFactories builtInTransportFactories() {
  PortTransportFactories factories;
  factories.bluetoothPort = [](const std::string& name, const std::string& settings, std::uint32_t timeout,
                               int emulation) -> std::unique_ptr<AccessoryTransport> {
    return std::make_unique<BluetoothPort>(name, settings, timeout, emulation);
  };
  factories.usbPort = [](const std::string& name, const std::string& settings, std::uint32_t timeout,
                         int emulation) -> std::unique_ptr<AccessoryTransport> {
    return std::make_unique<USBPort>(name, settings, timeout, emulation);
  };
  factories.wBluetoothPort = [](const std::string& name, const std::string& settings,
                                std::uint32_t timeout) -> std::unique_ptr<WBluetoothTransport> {
    return std::make_unique<WBluetoothPort>(name, settings, timeout);
  };
  // Takes no name or timeout, because the LE port gets both when it is opened with openWithName.
  factories.blePort = [] { return std::make_unique<BLEPort>(); };
  // A search port lives for one scan and is never opened.
  factories.bleSearch = [] { return BLEPort().searchPrinter().value_or(std::vector<PortInfo>{}); };
  // Unlike the others, this gives a complete port, which DAZera::open returns in place of the
  // object it was called on.
  factories.wiFiPort = [](const std::string& address, std::uint32_t timeoutMillis, bool doNagle, bool doKeepAlive) {
    return WiFiPort::init(address, timeoutMillis, doNagle, doKeepAlive);
  };
  return factories;
}

}  // namespace printer
