// The port's steps on an accessory session port: Bluetooth printers other
// than portable ESC/POS ones, and USB printers.

#include <algorithm>
#include <limits>

#include "printer/ioport/facade/port_dispatch.h"

namespace printer {

namespace {

// Brings a signed 64-bit wait into the unsigned 32-bit range: -5 becomes 0, and 5000000000 becomes
// 4294967295.
std::uint32_t clampMillis(std::int64_t millis) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(millis, 0, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

template <>
AccessoryTransport& DAZera::SessionDispatch<AccessoryTransport>::port(const DAZera& p) {
  // Needs an open accessory session. DAZera::dispatch chooses these steps only while
  // externalAccessoryPort is set, so the pointer is not tested here.
  return *p.externalAccessoryPort;
}

class DAZera::AccessoryDispatch final : public DAZera::SessionDispatch<AccessoryTransport> {
 public:
  bool retrieveFirmware(DAZera& p, bool second) const override {
    // The second firmware query exists here for the Vuva emulation alone; other emulations get the
    // first one for both forms.
    if (second && p.p_emulation == PortEmulation::Vuva) return port(p).retrieveFirmwareInformation2();
    return port(p).retrieveFirmwareInformation();
  }

  std::string firmwareText(const DAZera& p) const override { return port(p).firmwareInformation(); }

  bool retrieveDipSwitches(DAZera& p) const override {
    // Other emulations answer false without asking the port, which DAZera::getDipSwitchInformation
    // turns into its exception.
    return p.p_emulation == PortEmulation::Vuva && port(p).retrieveDipSwitchInformation();
  }

  std::optional<std::vector<Bytes>> dipSwitchTexts(const DAZera& p) const override {
    return port(p).dipSwitchInformation();
  }

  void begin(DAZera& p, VuvaPrinterStatus_2* status) const override {
    AccessoryTransport& accessory = port(p);
    if (!accessory.beginCheckedBlock(status, 2)) raisePortException(kBeginCheckedBlockFailed);
    // The status was filled by the call above. An offline printer ends the step here, before any
    // further command goes to it.
    if (!accessory.isVezIder() || status->offline == 1) return;
    // The cash drawer unit's button security: the data cancel, and from
    // firmware 2.0 a longer wait at the end.
    FirmwareDictionary firmware;
    // This comes back to retrieveFirmware with second set. Its exception is replaced, so a caller
    // of begin sees only the begin reason.
    try {
      firmware = p.getFirmwareInformation2();
    } catch (const PortException&) {
      raisePortException(kBeginCheckedBlockFailed);
    }
    if (!accessory.startDataCancel()) raisePortException(kBeginCheckedBlockFailed);
    // firmwareDictionary fills both keys, if need be with empty text, so at() finds them. Another
    // model counts as version 0 and leaves at the next test.
    const float version = firmware.at(kModelNameKey).starts_with("RA-VezIder")
                              ? versionFloatValue(firmware.at(kFirmwareVersionKey))
                              : 0.0f;
    if (version < 2.0f) return;
    const std::int64_t timeout = accessory.retrieveButtonSecurityTimeout();
    if (timeout < 0) raisePortException(kBeginCheckedBlockFailed);
    // A timeout of 0 leaves the current wait alone. A larger one is stored in the DAZera object,
    // where end picks it up.
    if (timeout >= 1) p.setEndCheckedBlockTimeoutMillis(clampMillis(timeout));
  }

  void end(DAZera& p, VuvaPrinterStatus_2* status) const override {
    AccessoryTransport& accessory = port(p);
    const std::uint32_t endTimeout = p._endCheckedBlockTimeoutMillis;
    accessory.setEndCheckedBlockTimeoutMillis(endTimeout);
    // The printer may hold the data for its data-cancel time before it
    // answers; this end waits that long and 3 s more.
    const std::int64_t forData = accessory.dataTimeoutSeconds() * 1000 + 3000;
    // With a data time of 10 s, forData is 13000: an end timeout of 10000 is raised to 13000 for
    // this call, while one of 20000 stays.
    if (forData > endTimeout) accessory.setEndCheckedBlockTimeoutMillis(clampMillis(forData));
    bool ended = false;
    try {
      ended = accessory.endCheckedBlock(status, 2);
    } catch (...) {
      // The longer wait holds for one call only, so the port's own value goes back on the
      // exception path too.
      accessory.setEndCheckedBlockTimeoutMillis(endTimeout);
      throw;
    }
    accessory.setEndCheckedBlockTimeoutMillis(endTimeout);
    if (!ended) raisePortException(kEndCheckedBlockFailed);
  }


  bool disconnect(DAZera& p) const override {
    return p.deviceType_ == PortDeviceType::Standard && port(p).disconnect();
  }
};

const DAZera::Dispatch& DAZera::Dispatch::accessory() {
  // One object serves all accessory ports. It can be shared because the steps hold no data and get
  // the port as an argument.
  static const AccessoryDispatch steps;
  return steps;
}

}  // namespace printer
