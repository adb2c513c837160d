#pragma once
// Accessories from the kernel's USB printer-class driver (usblp): every
// /sys/class/usbmisc/lpN is a printer accessory offering our printer
// protocol. Its name is the USB product string, its manufacturer and model
// number the MFG and MDL fields of its IEEE 1284 device id. A session's
// link is /dev/usb/lpN, non-blocking; a hang-up or ENODEV means the printer
// is gone, and it is detached. Presence is rescanned every second.
//
// Both roots are settings, so that tests can give a fake tree whose lpN
// device nodes are ptys.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accessory.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace platform {

struct UsbPrinterSettings {
  std::string classRoot = "/sys/class/usbmisc";
  std::string deviceRoot = "/dev/usb";
  Duration rescanInterval = std::chrono::seconds(1);
};

// The fields of an IEEE 1284 device id ("MFG:Maker;MDL:Model;..."), keys as
// they stand. At most 64 fields of at most 1024 bytes in all are read.
std::map<std::string, std::string> parseIeee1284Id(std::string_view id);

class UsbPrinterBackend final : public AccessoryBackend, public std::enable_shared_from_this<UsbPrinterBackend> {
 public:
  explicit UsbPrinterBackend(UsbPrinterSettings settings = {});
  ~UsbPrinterBackend() override;

  // Scans once now and then every rescan interval.
  void start(EAAccessoryManager& manager) override;
  void stop(EAAccessoryManager& manager) override;
  // Attaches the printers that came and detaches those that went.
  void rescan();

  std::unique_ptr<AccessoryLink> openLink(const EAAccessory& accessory, const std::string& protocol) override;

  const UsbPrinterSettings& settings() const { return settings_; }

 private:
  class Link;
  struct Found {
    std::string node;  // "lp0"
    AccessoryDescriptor descriptor;
    std::string key() const;
  };
  std::vector<Found> scan() const;
  void gone(const std::shared_ptr<EAAccessory>& accessory);

  const UsbPrinterSettings settings_;
  std::mutex mutex_;
  std::map<std::string, std::pair<std::string, std::shared_ptr<EAAccessory>>> attached_;  // key -> node, accessory
  std::unique_ptr<Thread> scanner_;
  bool running_ = false;
};

}  // namespace platform
