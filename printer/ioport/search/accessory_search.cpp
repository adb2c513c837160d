// The accessory search: the connected accessories of the printer maker, as
// Bluetooth or as USB printers.

#include "printer/ioport/facade/da_zera.h"

namespace printer {

bool DAZera::searchExternalAccessoryPrinter(std::vector<PortInfo>* array, PortInterfaceType) {
  // No accessories are connected while the accessory layer is not part of
  // the build.
  return array != nullptr;
}

}  // namespace printer
