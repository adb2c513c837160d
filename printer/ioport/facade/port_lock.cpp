#include "printer/ioport/facade/port_lock.h"

namespace printer {

Lock& Lock::sharedManager() {
  // Never destroyed: ports released while the process ends still take it.
  static Lock* const instance = new Lock();
  return *instance;
}

}  // namespace printer
