#pragma once
// The negotiated LAN port: a port of its own kind that the facade gives for
// settings holding "WL". It announces its print connection to the printer by
// UDP before connecting and overrides the raising operations of DAZera; the
// rest (time-outs, connected, disconnect) are DAZera's.
//
// The port is made by the factory slot PortTransportFactories::wiFiPort.

#include <cstdint>

#include "printer/ioport/facade/da_zera.h"

namespace printer {

class WiFiPort : public DAZera {
 public:
  // The error forms call the overridden raising forms.
  using DAZera::beginCheckedBlock;
  using DAZera::endCheckedBlock;
  using DAZera::getDipSwitchInformation;
  using DAZera::getFirmwareInformation;
  using DAZera::getOnlineStatus;
  using DAZera::getParsedStatus;
  using DAZera::readPort;
  using DAZera::writePort;

 protected:
  // No name, settings or LAN handle; the I/O time-out as given and the end
  // time-out raised to 10000 ms.
  explicit WiFiPort(std::uint32_t ioTimeoutMillis) : DAZera(ioTimeoutMillis) {}
};

}  // namespace printer
