// The port's steps on the portable Bluetooth port of ESC/POS printers. The
// port itself knows no status in its checked block: the facade reads it
// before the begin (and begins nothing for an offline printer) and after the
// end.

#include "printer/ioport/facade/port_dispatch.h"

namespace printer {

template <>
WBluetoothTransport& DAZera::SessionDispatch<WBluetoothTransport>::port(const DAZera& p) {
  return *p.wBluetoothPort;
}

class DAZera::WBluetoothDispatch final : public DAZera::SessionDispatch<WBluetoothTransport> {
 public:
  bool retrieveFirmware(DAZera& p, bool) const override { return port(p).retrieveFirmwareInformation(); }
  std::string firmwareText(const DAZera& p) const override { return port(p).firmwareInformation(); }
  bool retrieveDipSwitches(DAZera& p) const override { return port(p).retrieveDipSwitchInformation(); }
  std::optional<std::vector<Bytes>> dipSwitchTexts(const DAZera&) const override { return std::nullopt; }

  void begin(DAZera& p, VuvaPrinterStatus_2* status) const override {
    if (!port(p).getParsedStatus(status, 2, statusSeconds(p))) raisePortException(kBeginCheckedBlockFailed);
    if (status->offline == 1) return;
    if (!port(p).beginCheckedBlock()) raisePortException(kBeginCheckedBlockFailed);
  }

  void end(DAZera& p, VuvaPrinterStatus_2* status) const override {
    port(p).setEndCheckedBlockTimeoutMillis(p._endCheckedBlockTimeoutMillis);
    if (!port(p).endCheckedBlock()) raisePortException(kEndCheckedBlockFailed);
    if (!port(p).getParsedStatus(status, 2, statusSeconds(p))) raisePortException(kEndCheckedBlockFailed);
  }

  bool disconnect(DAZera&) const override { return false; }

 private:
  static std::uint32_t statusSeconds(const DAZera& p) { return ioTimeoutSeconds(p) + 1; }
};

const DAZera::Dispatch& DAZera::Dispatch::wBluetooth() {
  static const WBluetoothDispatch steps;
  return steps;
}

}  // namespace printer
