#pragma once
// A proximity registry of n entries, every one of the shape the manager
// keeps, under keys "BT:Printer0" and on.

#include <cstdio>
#include <string>

#include "printer/ioport/proximity/rariz_uved_registry.h"

namespace bench {

inline printer::RegistrySettings makeRegistry(std::size_t n) {
  printer::RegistrySettings r;
  for (std::size_t i = 0; i < n; ++i) {
    char mac[18];
    std::snprintf(mac, sizeof mac, "00:11:%02X:%02X:%02X:01", static_cast<unsigned>(i >> 16 & 0xFF),
                  static_cast<unsigned>(i >> 8 & 0xFF), static_cast<unsigned>(i & 0xFF));
    printer::RegistryEntry e = {{"Device Type", i % 3 == 0 ? 3 : 1},
                                {"With Drawer", i % 2 == 0},
                                {"Nick Name", "Till " + std::to_string(i)},
                                {"MAC Address", mac}};
    if (i % 4 == 0) e["Port Settings"] = "portable";
    if (i % 5 == 0) e["Threshold RSSI"] = -60;
    r["BT:Printer" + std::to_string(i)] = std::move(e);
  }
  return r;
}

}  // namespace bench
