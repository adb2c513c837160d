#include "printer/ioport/facade/transport_factories.h"
#include "printer/ioport/wifi_port.h"

namespace printer {

PortTransportFactories builtInTransportFactories() {
  PortTransportFactories factories;
  factories.wiFiPort = [](const std::string& address, std::uint32_t timeoutMillis, bool doNagle, bool doKeepAlive) {
    return WiFiPort::init(address, timeoutMillis, doNagle, doKeepAlive);
  };
  // Each other slot stays empty until its transport is part of the build:
  //   factories.bluetoothPort   BluetoothPort (accessory session)
  //   factories.usbPort         USBPort
  //   factories.wBluetoothPort  WBluetoothPort (portable ESC/POS printers)
  //   factories.blePort         BLEPort, and factories.bleSearch its search
  return factories;
}

}  // namespace printer
