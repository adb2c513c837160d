// The accessory search: the connected accessories of the printer maker, as
// Bluetooth or as USB printers by their model number.

#include "platform/accessory.h"
#include "printer/ioport/facade/da_zera.h"

namespace printer {

namespace {

constexpr std::string_view kPrinterMaker = "rodo ziruzavev";

// Changes only ASCII a to z, so the result does not depend on the locale.
std::string upperCased(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

// Appends to the array and leaves its earlier entries alone. True means the list was walked, even
// when no accessory matched; false comes only from a null array.
bool DAZera::searchExternalAccessoryPrinter(std::vector<PortInfo>* array, PortInterfaceType interfaceType) {
  if (array == nullptr) return false;
  const auto accessories = platform::EAAccessoryManager::sharedAccessoryManager().connectedAccessories();
  for (const auto& accessory : accessories) {
    const std::string& maker = accessory->manufacturer();
    // Equal lengths turn the prefix test into a whole-name comparison that ignores case.
    if (maker.size() != kPrinterMaker.size() || !startsWithNoCase(maker, kPrinterMaker)) continue;
    const bool usb = Util::isUsbDevice(upperCased(accessory->modelNumber()));
    // Stays null when the accessory is of the other kind than the one asked for, so an accessory
    // is listed under one of the two types, not both.
    const char* prefix = nullptr;
    if (interfaceType == PortInterfaceType::USB && usb) prefix = "USB";
    if (interfaceType == PortInterfaceType::Bluetooth && !usb) prefix = "BT";
    if (prefix == nullptr) continue;
    std::string macAddress;
    // A set method replaces the description lookup entirely: when it yields nothing the address
    // stays empty. Without one, a USB printer has no MAC address.
    if (Util::isSet()) {
      macAddress = Util::getMACAddressFromSpecifiedMethod(*accessory).value_or("");
    } else if (interfaceType == PortInterfaceType::Bluetooth) {
      macAddress = Util::getMACAddressFromString(accessory->description());
    }
    array->emplace_back(std::string(prefix) + ":" + accessory->name(), std::move(macAddress),
                        accessory->modelNumber());
  }
  return true;
}

}  // namespace printer
