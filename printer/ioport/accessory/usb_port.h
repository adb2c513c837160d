#pragma once
// The port of "USB:" names: the accessory session port on a USB accessory,
// waiting in slices a tenth as long. It has no DIP switches, no button
// security and no Bluetooth module, and is never a RA-VezIder.

#include "printer/ioport/accessory/external_accessory_port.h"

namespace printer {

class USBPort final : public ExternalAccessoryPort {
 public:
  using ExternalAccessoryPort::ExternalAccessoryPort;
  using ExternalAccessoryPort::retrieveDipSwitchInformation;

  bool retrieveDipSwitchInformation() override { return false; }
  std::int64_t retrieveButtonSecurityTimeout() override { return -1; }
  bool disconnect() override { return false; }
  double secShortInterval() const override { return 0.01; }
  double secInterval() const override { return 0.02; }

 protected:
  std::shared_ptr<platform::EAAccessory> chooseAccessory() override {
    return choosePrinterAccessory(portName(), AccessoryChoice::Usb);
  }
  bool marksVezIder(const platform::EAAccessory&) const override { return false; }
};

}  // namespace printer
