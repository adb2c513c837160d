/*
 * Turns status records, accessory descriptions, DIP-switch bytes and model numbers into text or
 * simple answers. These conversions keep no state between calls. The one shared item is the
 * application's MAC address callback, which sits in a process-wide slot behind a mutex: one call
 * stores it, and a later one copies it out and runs it for an accessory.
 */
#include "printer/ioport/util.h"

#include <cstdio>
#include <iostream>
#include <mutex>

namespace printer {

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether text[at..at+17) is six hex pairs joined by ':' or '-'.
bool macAt(std::string_view text, std::size_t at) {
  // Callers must keep at within the text, or the unsigned subtraction would wrap and let the check
  // pass.
  if (text.size() - at < 17) return false;
  for (std::size_t k = 0; k < 17; ++k) {
    const char c = text[at + k];
    // Separators fall at offsets 2, 5, 8, 11 and 14. Each is tested alone, so a mix of ':' and '-'
    // is accepted.
    if (k % 3 == 2) {
      if (c != ':' && c != '-') return false;
    } else if (!isHex(c)) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> findMac(std::string_view text) {
  if (text.size() < 17) return std::nullopt;
  for (std::size_t i = 0; i + 17 <= text.size(); ++i) {
    if (macAt(text, i)) return std::string(text.substr(i, 17));
  }
  return std::nullopt;
}

// Bytes from 0x80 up count as letters, which covers non-ASCII characters in UTF-8. The cast
// matters because plain char may be signed.
bool isLetterOrDigit(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80;
}

// A function-local static is built on first use, so the lock also works during static
// initialization elsewhere. Hold it for every access to slot().
std::mutex& slotMutex() {
  static std::mutex m;
  return m;
}
MACAddressSourceBlock& slot() {
  static MACAddressSourceBlock block;
  return block;
}

}  // namespace

std::string Util::formatPrinterStatus(const VuvaPrinterStatus_2* status) {
  if (status == nullptr) return "status is NULL\n";
  const VuvaPrinterStatus_2& s = *status;
  const std::pair<const char*, unsigned> fields[] = {
      {"blackMarkError", s.blackMarkError},
      {"compulsionSwitch", s.compulsionSwitch},
      {"coverOpen", s.coverOpen},
      {"cutterError", s.cutterError},
      {"etbAvailable", s.etbAvailable},
      {"etbCounter", s.etbCounter},
      {"headThermistorError", s.headThermistorError},
      {"headUpError", s.headUpError},
      {"mechError", s.mechError},
      {"offline", s.offline},
      {"overTemp", s.overTemp},
      {"pageModeCmdError", s.pageModeCmdError},
      {"peelerPaperPresent", s.peelerPaperPresent},
      {"presenterPaperJamError", s.presenterPaperJamError},
      {"presenterPaperPresent", s.presenterPaperPresent},
      {"presenterState", s.presenterState},
      {"receiptBlackMarkDetection", s.receiptBlackMarkDetection},
      {"receiptPaperEmpty", s.receiptPaperEmpty},
      {"receiptPaperNearEmptyInner", s.receiptPaperNearEmptyInner},
      {"receiptPaperNearEmptyOuter", s.receiptPaperNearEmptyOuter},
      {"receiveBufferOverflow", s.receiveBufferOverflow},
      {"slipBOF", s.slipBOF},
      {"slipCOF", s.slipCOF},
      {"slipPaperPresent", s.slipPaperPresent},
      {"slipTOF", s.slipTOF},
      {"stackerFull", s.stackerFull},
      {"unrecoverableError", s.unrecoverableError},
      {"validationPaperPresent", s.validationPaperPresent},
      {"voltageError", s.voltageError},
  };
  std::string out;
  for (const auto& [name, value] : fields) {
    out += name;
    out += " = ";
    out += std::to_string(static_cast<int>(value));
    out += '\n';
  }
  // The clamp keeps the loop inside raw even if rawLength claims more.
  const std::uint32_t n = std::min<std::uint32_t>(s.rawLength, kStatusRawCapacity);
  char pair[3];
  for (std::uint32_t i = 0; i < n; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", s.raw[i]);
    out += pair;
  }
  out += '\n';
  return out;
}

void Util::dumpPrinterStatus(const VuvaPrinterStatus_2* status) { std::cout << formatPrinterStatus(status) << std::flush; }

// An address already written with separators wins and is returned as found. Otherwise 12 hex
// digits after the tag are split into pairs: "serialNumber: 001122AABBCC" gives
// "00:11:22:AA:BB:CC".
std::string Util::getMACAddressFromString(std::string_view description) {
  if (auto mac = findMac(description)) return *mac;
  static constexpr std::string_view tag = "serialNumber: ";
  const std::size_t found = description.find(tag);
  if (found == std::string_view::npos) return "";
  const std::size_t p = found + tag.size();
  if (description.size() < p + 12) return "";
  // A thirteenth letter or digit means a longer serial number, whose first 12 characters must not
  // pass for an address.
  if (description.size() > p + 12 && isLetterOrDigit(description[p + 12])) return "";
  std::string joined;
  for (int pairIndex = 0; pairIndex < 6; ++pairIndex) {
    if (pairIndex) joined += ':';
    joined += description.substr(p + 2 * static_cast<std::size_t>(pairIndex), 2);
  }
  // Length and colons are right by construction, so this effectively tests that all 12 characters
  // are hex digits.
  return macAt(joined, 0) ? joined : "";
}

void Util::setMACAddressSourceBlock(MACAddressSourceBlock block) {
  std::lock_guard<std::mutex> g(slotMutex());
  slot() = std::move(block);
}

bool Util::isSet() {
  std::lock_guard<std::mutex> g(slotMutex());
  return static_cast<bool>(slot());
}

std::optional<std::string> Util::getMACAddressFromSpecifiedMethod(const platform::EAAccessory& accessory) {
  MACAddressSourceBlock block;
  {
    // The callback is copied under the lock and run after its release, so it may itself call
    // setMACAddressSourceBlock without deadlocking on the mutex.
    std::lock_guard<std::mutex> g(slotMutex());
    block = slot();
  }
  if (!block) return std::nullopt;
  return block(accessory);
}

std::optional<DipSwitchDictionary> Util::generateDipSwitchInformation(const std::vector<Bytes>* texts) {
  if (texts == nullptr || texts->size() < 2) return std::nullopt;
  if ((*texts)[0].size() < 2 || (*texts)[1].size() < 2) return std::nullopt;
  DipSwitchDictionary result;
  for (int channel = 1; channel <= 2; ++channel) {
    // Bit 0 belongs to the key ending in 1. For channel 1 a byte of 0x05 sets DIPSW11 and DIPSW13
    // to "YES" and the other six to "NO".
    const std::uint8_t byte = (*texts)[static_cast<std::size_t>(channel - 1)][1];
    for (int b = 0; b < 8; ++b) {
      const std::string key = "DIPSW" + std::to_string(channel) + std::to_string(b + 1);
      result[key] = ((byte >> b) & 1) ? "YES" : "NO";
    }
  }
  return result;
}

// The test is case-sensitive: "X10U" and "X10U B" match, "X10UB" and "x10u" do not.
bool Util::isUsbDevice(std::string_view modelNumber) {
  if (!modelNumber.empty() && modelNumber.back() == 'U') return true;
  // "(.*)U (.*)": an upper-case U followed by a blank anywhere.
  return modelNumber.find("U ") != std::string_view::npos;
}

}  // namespace printer
