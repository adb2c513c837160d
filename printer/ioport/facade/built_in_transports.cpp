#include "printer/ioport/accessory/external_accessory_port.h"
#include "printer/ioport/accessory/usb_port.h"
#include "printer/ioport/accessory/wbluetooth_port.h"
#include "printer/ioport/facade/transport_factories.h"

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
  // Still empty until their transports are part of the build:
  //   factories.blePort         BLEPort, and factories.bleSearch its search
  //   factories.wiFiPort        WiFiPort (the negotiated LAN port)
  return factories;
}

}  // namespace printer
