// The negotiated LAN port's checked block and its firmware and DIP-switch
// requests. Replies come raw on the print connection, among status blocks;
// every wait collects what it reads in one window, so that a reply split
// across reads is still found.

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>

#include "platform/clock.h"
#include "printer/ioport/lan_socket.h"
#include "printer/ioport/wifi/wifi_failures.h"
#include "printer/ioport/wifi/wifi_protocol.h"
#include "printer/ioport/wifi/wifi_replies.h"
#include "printer/ioport/wifi_port.h"

namespace printer {

namespace {

constexpr auto kShortPause = std::chrono::milliseconds(100);
constexpr auto kPause = std::chrono::milliseconds(200);

// The position of "Ver" in any case, or npos.
std::size_t findVer(const std::string& text) {
  for (std::size_t i = 0; i + 3 <= text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) == 'v' &&
        std::tolower(static_cast<unsigned char>(text[i + 1])) == 'e' &&
        std::tolower(static_cast<unsigned char>(text[i + 2])) == 'r') {
      return i;
    }
  }
  return std::string::npos;
}

std::uint32_t saturatingAdd(std::uint32_t a, std::uint32_t b) {
  const std::uint64_t sum = std::uint64_t{a} + b;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

bool WiFiPort::sendAll(const std::uint8_t* bytes, std::size_t size) {
  return writePort(bytes, size, 0, static_cast<std::uint32_t>(size)) == size;
}

bool WiFiPort::readInto(WiFiReplyWindow& window) {
  std::uint8_t chunk[kWiFiReplyReadSize];
  const std::uint32_t n = readPort(chunk, sizeof chunk, 0, sizeof chunk);
  window.append(chunk, n);
  return n > 0;
}

// --- The checked block --------------------------------------------------------------

void WiFiPort::beginCheckedBlock(void* status, std::uint32_t level) {
  static constexpr const char* kOperation = "beginCheckedBlock";
  VuvaPrinterStatus_2 record{};
  auto takeStatusOr = [&](const char* reason) {
    try {
      takeStatus(&record);
    } catch (const PortException&) {
      raiseWiFi(reason, kOperation);
    }
    if (status != nullptr) ConvertPrinterStatus2(&record, status, level);
    if (record.offline == 1) raiseWiFi(kPrinterIsOffline, kOperation);
  };

  // 1. The printer must be online.
  takeStatusOr(kCouldNotGetPrinterStatus);

  // 2. and 3. The button security setting, from DIP switch 1. A write that
  // raises passes on as it is.
  if (!sendAll(kWiFiButtonSecurityQuery)) raiseWiFi(kFailedToSendTimeoutQuery, kOperation);
  std::optional<std::uint8_t> switches;
  {
    WiFiReplyWindow window;
    const TimeOfDay start = timeOfDay();
    for (;;) {
      try {
        readInto(window);
      } catch (const PortException&) {
        // Nothing read this time.
      }
      switches = window.takeButtonSecurity();
      if (switches) break;
      if (moreWholeSecondsThan(start, ioLimitSeconds())) raiseWiFi(kTimeoutValueTimedOut, kOperation);
      platform::sleepFor(kShortPause);
    }
  }

  // 4. The longer the button security, the longer the end may wait.
  const std::int32_t extra = kWiFiButtonSecurityExtraMillis[(*switches >> 6) & 0x03];
  if (extra >= 0) setEndCheckedBlockTimeoutMillis(saturatingAdd(timeoutMillis(), static_cast<std::uint32_t>(extra)));

  // 5. Start the print end counter afresh and ask for it.
  bool sent = false;
  try {
    sent = sendAll(kWiFiRasterEnd) && sendAll(kWiFiCounterClear) && sendAll(kWiFiCounterStart) &&
           sendAll(kWiFiCounterRequest);
  } catch (const PortException&) {
  }
  if (!sent) raiseWiFi(kFailedToSendCommands, kOperation);

  // 6. Wait until the counter reads 0.
  {
    WiFiReplyWindow window;
    std::size_t sinceRequest = 0;  // bytes read since the counter was last asked for
    const TimeOfDay start = timeOfDay();
    for (;;) {
      const std::size_t before = window.size();
      try {
        readInto(window);
      } catch (const PortException&) {
        raiseWiFi(kFailedToGetPrinterStatus, kOperation);
      }
      sinceRequest += window.size() - before;
      bool cleared = false;
      while (const auto counter = window.takePrintEndCounter()) {
        if (*counter == 0) {
          cleared = true;
          break;
        }
      }
      if (cleared) break;
      if (sinceRequest >= kWiFiCounterReplyLength) {
        // The printer answered, but not yet with 0: ask again.
        try {
          sendAll(kWiFiCounterRequest);
        } catch (const PortException&) {
          raiseWiFi(kFailedToSendCommand, kOperation);
        }
        sinceRequest = 0;
      }
      takeStatusOr(kFailedBecauseOffline);
      if (moreWholeSecondsThan(start, ioLimitSeconds())) raiseWiFi(kFailedBecauseOfTimeout, kOperation);
      platform::sleepFor(kPause);
    }
  }

  // 7. Arm the counter for this job.
  bool armed = false;
  try {
    armed = sendAll(kWiFiCounterArm);
  } catch (const PortException&) {
  }
  if (!armed) raiseWiFi(kFailedToSendStartCommands, kOperation);
}

void WiFiPort::endCheckedBlock(void* status, std::uint32_t level) {
  static constexpr const char* kOperation = "endCheckedBlock";

  // 1. Have the printer count the job once it has printed everything
  // before, and clear the counter for that.
  bool sent = false;
  try {
    sent = sendAll(kWiFiEndPrefix) && sendAll(kWiFiCounterRequestAtEnd) && sendAll(kWiFiCounterClear);
  } catch (const PortException&) {
  }
  if (!sent) raiseWiFi(kFailedToSendCommands, kOperation);

  // 2. Ask for the counter until it reads 1.
  WiFiReplyWindow window;
  const TimeOfDay start = timeOfDay();
  for (;;) {
    VuvaPrinterStatus_2 record{};
    try {
      takeStatus(&record);
    } catch (const PortException&) {
      raiseWiFi(kFailedToGetPrinterStatus, kOperation);
    }
    if (status != nullptr) ConvertPrinterStatus2(&record, status, level);
    if (record.offline == 1) raiseWiFi(kPrinterIsOffline, kOperation);

    try {
      sendAll(kWiFiCounterRequest);
    } catch (const PortException&) {
      // Whether the request went out shows in the answer.
    }

    // Directly on the print connection: a failed receive is nothing and
    // leaves the connection as it is.
    if (m_primarySocket >= 0) {
      std::uint8_t chunk[kWiFiReplyReadSize];
      const long n = receiveUntil(m_primarySocket, chunk, sizeof chunk, deadlineAfter(timeoutMillis()));
      if (n > 0) window.append(chunk, static_cast<std::size_t>(n));
    }
    while (const auto counter = window.takePrintEndCounter()) {
      if (*counter == 1) return;
    }

    if (moreWholeSecondsThan(start, endCheckedBlockTimeoutMillis() / 1000)) {
      raiseWiFi(kNoResponseByTimeout, kOperation);
    }
    platform::sleepFor(kPause);
  }
}

// --- Printer information -----------------------------------------------------------

FirmwareDictionary WiFiPort::getFirmwareInformation() {
  static constexpr const char* kOperation = "getFirmwareInformation";
  if (!getOnlineStatus()) raiseWiFi(kDeviceIsOffline, kOperation);
  if (!sendAll(kWiFiFirmwareRequest)) raiseWiFi(kFailedToSendFirmwareRequest, kOperation);

  WiFiReplyWindow window;
  const TimeOfDay start = timeOfDay();
  std::optional<Bytes> text;
  for (;;) {
    readInto(window);
    text = window.takeFirmwareText();
    if (text) break;
    if (moreWholeSecondsThan(start, ioLimitSeconds())) raiseWiFi(kFirmwareTimedOut, kOperation);
    platform::sleepFor(kPause);
  }
  firmware_.assign(text->begin(), text->end());

  const std::size_t ver = findVer(firmware_);
  if (ver == std::string::npos) raiseWiFi(kFailedToGetModelName, kOperation);
  if (ver + 3 >= firmware_.size()) raiseWiFi(kFailedToGetFirmwareVersion, kOperation);
  return {{kModelNameKey, firmware_.substr(0, ver)}, {kFirmwareVersionKey, firmware_.substr(ver + 3)}};
}

FirmwareDictionary WiFiPort::getFirmwareInformation2() { return getFirmwareInformation(); }

std::optional<Bytes> WiFiPort::retrieveDipSwitchInformation(std::int32_t channel) {
  const TimeOfDay start = timeOfDay();
  const auto request = wiFiDipSwitchRequest(channel);
  writePort(request.data(), request.size(), 0, static_cast<std::uint32_t>(request.size()));

  WiFiReplyWindow window;
  for (;;) {
    if (!readInto(window)) return std::nullopt;
    if (const auto text = window.takeDipSwitchText()) {
      // A text without its switch byte is no answer.
      if (text->size() < 2) return std::nullopt;
      return Bytes(text->begin(), text->begin() + 2);
    }
    if (moreWholeSecondsThan(start, ioLimitSeconds())) return std::nullopt;
    platform::sleepFor(kPause);
  }
}

DipSwitchDictionary WiFiPort::getDipSwitchInformation() {
  auto channel1 = retrieveDipSwitchInformation(1);
  auto channel2 = channel1 ? retrieveDipSwitchInformation(2) : std::nullopt;
  if (!channel1 || !channel2) raiseWiFi(kFailedToGetDipSwitches, "getDipSwitchInformation");
  std::vector<Bytes> texts{std::move(*channel1), std::move(*channel2)};
  auto dictionary = Util::generateDipSwitchInformation(&texts);
  if (!dictionary) raiseWiFi(kFailedToGetDipSwitches, "getDipSwitchInformation");
  dipSwitches_ = std::move(texts);
  return std::move(*dictionary);
}

}  // namespace printer
