#include "printer/ioport/facade/transport_factories.h"

namespace printer {

PortTransportFactories builtInTransportFactories() {
  PortTransportFactories factories;
  // Each slot stays empty until its transport is part of the build:
  //   factories.bluetoothPort   BluetoothPort (accessory session)
  //   factories.usbPort         USBPort
  //   factories.wBluetoothPort  WBluetoothPort (portable ESC/POS printers)
  //   factories.blePort         BLEPort, and factories.bleSearch its search
  //   factories.wiFiPort        WiFiPort (the negotiated LAN port)
  return factories;
}

}  // namespace printer
