// The port's steps on the LAN port API: standard printers (kind 0) and
// portable ones (kind 1). Whether a printer is portable is the handle's kind.

#include "printer/ioport/facade/port_dispatch.h"

namespace printer {

// Holds no state of its own: each step works on the port passed in. An API result of 0 becomes a
// PortException carrying the reason of the operation the caller asked for.
class DAZera::LanDispatch final : public DAZera::Dispatch {
 public:
  std::uint32_t write(DAZera& p, const std::uint8_t* bytes, std::uint32_t size) const override {
    std::uint32_t count = 0;
    if (WritePort(p.m_port, bytes, size, &count) == 0) raisePortException(kWritePortFailed);
    return count;
  }

  std::uint32_t read(DAZera& p, std::uint8_t* into, std::uint32_t size) const override {
    std::uint32_t count = 0;
    if (ReadPort(p.m_port, into, size, &count) == 0) raisePortException(kReadPortFailed);
    // The count is capped so that the caller is never told of more bytes than it asked for.
    return std::min(count, size);
  }

  std::uint32_t readWithin(DAZera& p, std::uint8_t* into, std::uint32_t size, std::uint32_t waitMillis) const override {
    // A port of its own kind (the negotiated one) has no handle: it is polled
    // through its read.
    if (p.m_port == nullptr) return Dispatch::readWithin(p, into, size, waitMillis);
    std::uint32_t count = 0;
    if (ReadPortWithin(p.m_port, into, size, &count, waitMillis) == 0) raisePortException(kReadPortFailed);
    return std::min(count, size);
  }

  void status(DAZera& p, VuvaPrinterStatus_2* status) const override {
    if (GetParsedStatusEx(p.m_port, status, 2) == 0) raisePortException(kGetParsedStatusFailed);
  }

  bool online(DAZera& p) const override {
    std::uint32_t online = 0;
    if (GetOnlineStatus(p.m_port, &online) == 0) raisePortException(kGetOnlineStatusFailed);
    return online != 0;
  }

  // The flag for a second firmware request is ignored here; both forms send the same request. The
  // text is then fetched separately through firmwareText.
  bool retrieveFirmware(DAZera& p, bool) const override { return RetrieveFirmwareInformation(p.m_port) == 1; }

  std::string firmwareText(const DAZera& p) const override {
    const char* text = GetFirmwareInformation(p.m_port);
    // A std::string must not be built from a null pointer, so a missing text becomes the empty
    // one.
    return text != nullptr ? text : "";
  }

  bool fixedPort(const DAZera& p) const override { return IsUSBSharing(p.m_port) == 1; }

  bool retrieveDipSwitches(DAZera& p) const override { return RetrieveDipSwitchInformation(p.m_port) == 1; }

  std::optional<std::vector<Bytes>> dipSwitchTexts(const DAZera& p) const override {
    std::vector<Bytes> texts;
    for (std::uint32_t channel : {1U, 2U}) {
      const Bytes* text = GetDipSwitchInformation(p.m_port, channel);
      // Both channels or nothing: one missing or short text discards the other as well. Of a
      // longer text only the first two bytes are kept.
      if (text == nullptr || text->size() < 2) return std::nullopt;
      texts.emplace_back(text->begin(), text->begin() + 2);
    }
    return texts;
  }

  void begin(DAZera& p, VuvaPrinterStatus_2* status) const override {
    if (portable(p)) {
      // Portable firmware before 2.4 has no checked block: its status is all
      // the caller gets, and the end only reads the status again.
      const FirmwareDictionary firmware = firmwareForBegin(p);
      // "2.3" takes this branch and "2.4" does not. An empty version reads as 0, so a portable
      // printer whose version is unknown is treated as having no checked block.
      if (versionFloatValue(firmware.at(kFirmwareVersionKey)) < 2.4f) {
        // end() reads this flag to choose its own path, so it has to be cleared before the early
        // return.
        p.checkedBlockSupport_ = false;
        try {
          p.getParsedStatus(status, 2);
        } catch (const PortException&) {
          // The status failure is raised again under the begin's reason, because the caller asked
          // for a begin and not for a status.
          raisePortException(kBeginCheckedBlockFailed);
        }
        return;
      }
    } else if (IsVezIder(p.m_port) == 1) {
      // The cash drawer unit's button security lengthens the end's wait.
      const FirmwareDictionary firmware = firmwareForBegin(p);
      if (versionFloatValue(firmware.at(kFirmwareVersionKey)) >= 2.0f &&
          firmware.at(kModelNameKey).starts_with("RA-VezIder")) {
        // A negative result fails the begin, and 0 leaves the wait as it is. A positive one goes
        // through the setter, which keeps at least 10000 ms: 3000 is stored as 10000, 15000 as
        // 15000.
        const int timeout = retrieveButtonSecurityTimeout(p.m_port);
        if (timeout < 0) raisePortException(kBeginCheckedBlockFailed);
        if (timeout >= 1) p.setEndCheckedBlockTimeoutMillis(static_cast<std::uint32_t>(timeout));
      }
    }
    if (BeginCheckedBlockEx(p.m_port, status, 2) == 0) raisePortException(kBeginCheckedBlockFailed);
  }

  void end(DAZera& p, VuvaPrinterStatus_2* status) const override {
    if (portable(p) && !p.checkedBlockSupport_) {
      if (GetParsedStatusEx(p.m_port, status, 2) == 0) raisePortException(kEndCheckedBlockFailed);
      return;
    }
    // Handed over right before the end, so a time-out changed after the begin, by the caller or by
    // the button security step, still counts.
    SetEndCheckedBlockTimeoutMillis(p.m_port, p._endCheckedBlockTimeoutMillis);
    if (EndCheckedBlockEx(p.m_port, status, 2) == 0) raisePortException(kEndCheckedBlockFailed);
  }

  // Answers without asking the printer, so true does not show that it can be reached.
  bool connected(DAZera&) const override { return true; }
  bool disconnect(DAZera&) const override { return true; }

 private:
  // The null test comes first because the negotiated port has no handle; such a port counts as not
  // portable.
  static bool portable(const DAZera& p) { return p.m_port != nullptr && p.m_port->kind == LanTransportKind::Portable; }

  // Gives a failed firmware request the begin's reason, for both kinds of printer that need the
  // version before they start.
  static FirmwareDictionary firmwareForBegin(DAZera& p) {
    try {
      return p.getFirmwareInformation();
    } catch (const PortException&) {
      raisePortException(kBeginCheckedBlockFailed);
    }
  }
};

const DAZera::Dispatch& DAZera::Dispatch::lan() {
  // One constant object serves every LAN port. It is made on first use, and C++ makes that
  // initialisation safe when several threads arrive together.
  static const LanDispatch steps;
  return steps;
}

}  // namespace printer
