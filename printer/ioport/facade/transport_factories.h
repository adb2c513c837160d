#pragma once
// The transports this build offers the port facade, and installing others
// for a scope (tests put fakes in place this way).

#include "printer/ioport/facade/da_zera.h"
#include "printer/ioport/port_transports.h"

namespace printer {

// One slot per transport; a transport that this build has fills its slot in
// built_in_transports.cpp. The facade starts with these.
PortTransportFactories builtInTransportFactories();

// Installs factories for the life of a scope and puts the previous ones back.
class ScopedTransportFactories {
 public:
  explicit ScopedTransportFactories(PortTransportFactories factories)
      : previous_(DAZera::setTransportFactories(std::move(factories))) {}
  ~ScopedTransportFactories() { DAZera::setTransportFactories(std::move(previous_)); }
  ScopedTransportFactories(const ScopedTransportFactories&) = delete;
  ScopedTransportFactories& operator=(const ScopedTransportFactories&) = delete;

 private:
  PortTransportFactories previous_;
};

}  // namespace printer
