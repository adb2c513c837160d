// The port's steps on the Bluetooth LE port of portable Vuva printers.

#include <algorithm>
#include <limits>

#include "printer/ioport/facade/port_dispatch.h"

namespace printer {

class DAZera::BLEDispatch final : public DAZera::Dispatch {
 public:
  std::uint32_t write(DAZera& p, const std::uint8_t* bytes, std::uint32_t size) const override {
    PortError error;
    const long n = port(p).sendData(bytes, size, &error);
    // A count of 0 raises just as a negative one does. The minimum below keeps the result within
    // the size asked for.
    if (n <= 0) raisePortException(kWritePortFailed);
    return static_cast<std::uint32_t>(std::min<long>(n, size));
  }

  // A receive gives everything that came since the last one; what this read
  // has no room for waits for the next.
  std::uint32_t read(DAZera& p, std::uint8_t* into, std::uint32_t size) const override {
    PortError error;
    const Bytes got = port(p).receiveDataWithError(&error);
    Bytes& held = p.bleReceived_;
    // New bytes go behind the held ones, which keeps the order of arrival. If nothing is held, 20
    // bytes arrive and size is 8, this read gives 8 and keeps 12, and the next read starts with
    // those 12.
    held.insert(held.end(), got.begin(), got.end());
    const std::size_t n = std::min<std::size_t>(held.size(), size);
    std::copy_n(held.begin(), n, into);
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<std::uint32_t>(n);
  }

  void status(DAZera& p, VuvaPrinterStatus_2* status) const override {
    if (!port(p).getParsedStatus(status, ioTimeoutSeconds(p), true)) raisePortException(kGetParsedStatusFailed);
  }

  // Both firmware forms ask the same question on this port, so the flag is ignored.
  bool retrieveFirmware(DAZera& p, bool) const override { return port(p).retrieveFirmwareInformation(); }
  std::string firmwareText(const DAZera& p) const override { return port(p).firmwareInformation(); }
  bool retrieveDipSwitches(DAZera& p) const override { return port(p).retrieveDipSwitchInformation(); }
  // There are no switch texts to hand out on this port; DAZera::getDipSwitchInformation then
  // passes a null pointer to the dictionary builder.
  std::optional<std::vector<Bytes>> dipSwitchTexts(const DAZera&) const override { return std::nullopt; }

  void begin(DAZera& p, VuvaPrinterStatus_2* status) const override {
    if (!port(p).beginCheckedBlock(status)) raisePortException(kBeginCheckedBlockFailed);
  }

  void end(DAZera& p, VuvaPrinterStatus_2* status) const override {
    // The timeout is read from the DAZera object at each end, so a change made between begin and
    // end still counts.
    port(p).setEndCheckedBlockTimeoutMillis(p._endCheckedBlockTimeoutMillis);
    if (!port(p).endCheckedBlock(status, p._endCheckedBlockTimeoutMillis)) raisePortException(kEndCheckedBlockFailed);
  }

  bool connected(DAZera& p) const override { return port(p).connected(); }
  // Answers true without touching the port. The transport is closed in the DAZera destructor.
  bool disconnect(DAZera&) const override { return true; }

 private:
  // Needs p_blePort to be set, which DAZera::dispatch tests before it chooses these steps.
  static BLETransport& port(const DAZera& p) { return *p.p_blePort; }
};

const DAZera::Dispatch& DAZera::Dispatch::ble() {
  static const BLEDispatch steps;
  return steps;
}

}  // namespace printer
