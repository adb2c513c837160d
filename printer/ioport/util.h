#pragma once
// Class-level helpers of the port layer: MAC addresses of accessories, the
// application's MAC address source, the DIP-switch dictionary, the USB model
// test and a diagnostic dump of a status record.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printer/commands/types.h"
#include "printer/ioport/printer_status.h"

namespace platform {
class EAAccessory;
}

namespace printer {

// Gives the MAC address text of an accessory, or nothing.
using MACAddressSourceBlock = std::function<std::optional<std::string>(const platform::EAAccessory&)>;

// "DIPSW11".."DIPSW28" -> "YES" / "NO".
using DipSwitchDictionary = std::map<std::string, std::string>;

class Util {
 public:
  Util() = delete;

  // Prints one line per field and the raw bytes to standard output.
  static void dumpPrinterStatus(const VuvaPrinterStatus_2* status);
  // The text dumpPrinterStatus prints.
  static std::string formatPrinterStatus(const VuvaPrinterStatus_2* status);

  // A MAC address found in an accessory description, or "".
  static std::string getMACAddressFromString(std::string_view description);

  // Stores a copy of the callback (an empty one empties the slot).
  static void setMACAddressSourceBlock(MACAddressSourceBlock block);
  static bool isSet();
  // The stored callback's answer for the accessory; nothing when the slot is
  // empty.
  static std::optional<std::string> getMACAddressFromSpecifiedMethod(const platform::EAAccessory& accessory);

  // From the DIP texts of channels 1 and 2 (byte 1 of each is the switch
  // byte). Nothing when there are no texts, fewer than two, or a text too
  // short to hold its switch byte.
  static std::optional<DipSwitchDictionary> generateDipSwitchInformation(const std::vector<Bytes>* texts);

  // Whether an (upper-cased) model number names a USB printer.
  static bool isUsbDevice(std::string_view modelNumber);
};

}  // namespace printer
