#include "printer/ioport/facade/transport_factories.h"

#include "printer/ioport/ble/ble_port.h"

namespace printer {

PortTransportFactories builtInTransportFactories() {
  PortTransportFactories factories;
  // Each slot stays empty until its transport is part of the build:
  //   factories.bluetoothPort   BluetoothPort (accessory session)
  //   factories.usbPort         USBPort
  //   factories.wBluetoothPort  WBluetoothPort (portable ESC/POS printers)
  //   factories.wiFiPort        WiFiPort (the negotiated LAN port)
  factories.blePort = [] { return std::make_unique<BLEPort>(); };
  // A search port lives for one scan and is never opened.
  factories.bleSearch = [] { return BLEPort().searchPrinter().value_or(std::vector<PortInfo>{}); };
  return factories;
}

}  // namespace printer
